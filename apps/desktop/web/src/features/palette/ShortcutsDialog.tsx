// The searchable sheet of every keyboard shortcut, grouped as the shortcut table groups them.
import Box from '@mui/material/Box';
import TextField from '@mui/material/TextField';
import { useTheme } from '@mui/material/styles';
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { DialogFrame } from '../../ui/DialogFrame';
import { filterSheet, SHORTCUT_GROUPS } from './rules';

export function ShortcutsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const theme = useTheme();
  const [query, setQuery] = useState('');
  useEffect(() => {
    if (open) setQuery('');
  }, [open]);
  const groups = filterSheet(SHORTCUT_GROUPS, query, (k) => translate(k));
  const capFill = theme.palette.mode === 'dark' ? 'rgba(255,255,255,0.08)' : 'rgba(0,0,0,0.05)';
  return (
    <DialogFrame open={open} onClose={onClose} title={translate('shortcuts.title')} subtitle={translate('shortcuts.subtitle')} testId="shortcuts-dialog" scroll>
      <TextField autoFocus fullWidth size="small" placeholder={translate('shortcuts.search')} value={query} onChange={(e) => setQuery(e.target.value)} sx={{ mb: 1.5 }} slotProps={{ htmlInput: { 'data-testid': 'shortcuts-search' } }} />
      <Box sx={{ maxHeight: '60vh', overflowY: 'auto' }}>
        {groups.length === 0 && <Box sx={{ py: 2, color: 'text.secondary' }}>{translate('shortcuts.empty')}</Box>}
        {groups.map((g) => (
          <Box key={g.titleKey} sx={{ mb: 1.5 }}>
            <Box sx={{ fontSize: 11, fontWeight: 700, letterSpacing: '0.06em', textTransform: 'uppercase', color: 'text.secondary', mb: 0.5 }}>{translate(g.titleKey)}</Box>
            {g.items.map((it) => (
              <Box key={it.labelKey} data-testid="shortcut-row" sx={{ display: 'flex', alignItems: 'center', py: 0.4, fontSize: 13.5 }}>
                <Box sx={{ flex: 1 }}>{translate(it.labelKey)}</Box>
                <Box sx={{ display: 'flex', gap: 0.5 }}>
                  {it.keys.map((k, i) => (
                    <Box key={i} component="kbd" sx={{ minWidth: 22, textAlign: 'center', px: 0.6, fontFamily: 'inherit', fontSize: 12, fontWeight: 700, border: 1, borderBottomWidth: 2, borderColor: 'divider', borderRadius: 1, bgcolor: capFill }}>{k}</Box>
                  ))}
                </Box>
              </Box>
            ))}
          </Box>
        ))}
      </Box>
    </DialogFrame>
  );
}
