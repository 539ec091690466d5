// The command palette (Mod+K): every command that makes sense now, ranked by what is typed.
import Box from '@mui/material/Box';
import Dialog from '@mui/material/Dialog';
import InputBase from '@mui/material/InputBase';
import { alpha, useTheme } from '@mui/material/styles';
import { useEffect, useMemo, useRef, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { filterCommands, type Command } from './rules';

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  commands: readonly Command[];
  initialQuery?: string;
}

export function CommandPalette({ open, onClose, commands, initialQuery = '' }: CommandPaletteProps) {
  const theme = useTheme();
  const [query, setQuery] = useState(initialQuery);
  const [at, setAt] = useState(0);
  const list = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (open) {
      setQuery(initialQuery);
      setAt(0);
    }
  }, [open, initialQuery]);
  const shown = useMemo(() => filterCommands(commands, query), [commands, query]);
  useEffect(() => {
    list.current?.querySelector(`[data-index="${at}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [at]);

  const run = (c: Command | undefined) => {
    if (!c) return;
    onClose();
    c.run();
  };

  return (
    <Dialog
      open={open}
      onClose={onClose}
      fullWidth
      maxWidth="sm"
      data-testid="command-palette"
      slotProps={{ paper: { sx: { position: 'absolute', top: 56, m: 0, mx: 'auto' } } }}
    >
      <InputBase
        autoFocus
        fullWidth
        value={query}
        placeholder={translate('palette.placeholder')}
        onChange={(e) => {
          setQuery(e.target.value);
          setAt(0);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') {
            e.preventDefault();
            setAt((i) => Math.min(i + 1, shown.length - 1));
          } else if (e.key === 'ArrowUp') {
            e.preventDefault();
            setAt((i) => Math.max(i - 1, 0));
          } else if (e.key === 'Enter') {
            e.preventDefault();
            run(shown[at]);
          }
        }}
        inputProps={{
          role: 'combobox',
          'aria-expanded': true,
          'aria-controls': 'palette-list',
          'aria-activedescendant': shown[at] ? `palette-${at}` : undefined,
          'data-testid': 'palette-input',
        }}
        sx={{ px: 2, py: 1.25, fontSize: 15, borderBottom: 1, borderColor: 'divider' }}
      />
      <Box ref={list} id="palette-list" role="listbox" sx={{ maxHeight: 400, overflowY: 'auto', py: 0.5 }}>
        {shown.length === 0 && <Box sx={{ px: 2, py: 2, color: 'text.secondary', fontSize: 13 }}>{translate('palette.empty')}</Box>}
        {shown.map((c, i) => (
          <Box key={c.id}>
            {(i === 0 || shown[i - 1].group !== c.group) && (
              <Box sx={{ px: 2, pt: 1, pb: 0.25, fontSize: 11, fontWeight: 700, letterSpacing: '0.06em', textTransform: 'uppercase', color: 'text.secondary' }}>{c.group}</Box>
            )}
            <Box
              id={`palette-${i}`}
              role="option"
              aria-selected={i === at}
              data-index={i}
              data-testid="palette-row"
              onMouseMove={() => i !== at && setAt(i)}
              onClick={() => run(c)}
              sx={{ display: 'flex', alignItems: 'center', gap: 2, mx: 0.75, px: 1.25, py: 0.6, borderRadius: 1, cursor: 'pointer', fontSize: 13.5, bgcolor: i === at ? alpha(theme.palette.primary.main, 0.14) : undefined }}
            >
              <Box sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{c.label}</Box>
              {c.hint && <Box component="span" sx={{ fontFamily: MONO_STACK, fontSize: 11.5, color: 'text.secondary' }}>{c.hint}</Box>}
            </Box>
          </Box>
        ))}
      </Box>
      <Box sx={{ px: 2, py: 0.75, borderTop: 1, borderColor: 'divider', fontSize: 11.5, color: 'text.secondary' }}>{translate('palette.hint')}</Box>
    </Dialog>
  );
}
