// The filter popover: author, message, path and date narrow the history through the back end.
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Popover from '@mui/material/Popover';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as api from '../../api/operations';
import type { Commit, HistoryFilter } from '../../api/records';
import { intlLocale, translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { DATE_PRESETS, EMPTY_FILTER, authorSuggestions, criteriaCount, dateKind, initials, presetText } from './rules';

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;

/** A folder picked for the path filter: relative with a trailing "/", "" for the root, null outside. */
export function relativeFolder(repo: string, folder: string): string | null {
  const root = repo.replace(/\/+$/, '');
  const f = folder.replace(/\/+$/, '');
  if (f === root) return '';
  return f.startsWith(`${root}/`) ? `${f.slice(root.length + 1)}/` : null;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Box sx={{ display: 'grid', gridTemplateColumns: '76px 1fr', alignItems: 'center', gap: 1 }}>
      <Typography variant="body2" color="text.secondary" sx={{ fontSize: 12.5 }}>{label}</Typography>
      <Box sx={{ minWidth: 0 }}>{children}</Box>
    </Box>
  );
}

export function FilterPopover({ anchor, onClose, filter, onFilterChange, commits, shown, repoPath }: {
  anchor: HTMLElement | null;
  onClose: () => void;
  filter: HistoryFilter;
  onFilterChange: (f: HistoryFilter) => void;
  commits: Commit[];
  shown: number;
  repoPath: string;
}) {
  const [text, setText] = useState({ author: filter.author, grep: filter.grep, path: filter.path });
  const [custom, setCustom] = useState(false);
  const latest = useRef(filter);
  latest.current = filter;
  // the fields follow the filter when it changes from outside
  useEffect(
    () => setText((t) => (t.author === filter.author && t.grep === filter.grep && t.path === filter.path ? t : { author: filter.author, grep: filter.grep, path: filter.path })),
    [filter.author, filter.grep, filter.path],
  );

  // typing applies 350 ms after the last keystroke, and only what differs
  useEffect(() => {
    const f = latest.current;
    if (text.author === f.author && text.grep === f.grep && text.path === f.path) return;
    const t = setTimeout(() => onFilterChange({ ...latest.current, ...text }), 350);
    return () => clearTimeout(t);
  }, [text, onFilterChange]);

  const active = criteriaCount(filter) > 0;
  // suggestions are computed while no criterion narrows the history, so filtering does not shrink them;
  // while the popover is closed they wait (kept when a criterion is set, else made again on opening)
  const open = anchor !== null;
  const suggestionsRef = useRef<Array<{ name: string; count: number }> | null>(null);
  const suggestions = useMemo(() => {
    if (!open) {
      if (!active) suggestionsRef.current = null;
      return suggestionsRef.current ?? [];
    }
    if (!active || suggestionsRef.current === null) suggestionsRef.current = authorSuggestions(commits, intlLocale());
    return suggestionsRef.current;
  }, [open, active, commits]);

  const kind = dateKind(filter);
  const toggle = custom || kind.kind === 'custom' ? 'custom' : kind.kind === 'preset' ? String(kind.days) : 'any';
  const textBlank = !text.author.trim() && !text.grep.trim() && !text.path.trim();

  const browse = async () => {
    try {
      const folder = await api.pickFolder({ title: translate('filter.pickPath'), defaultPath: repoPath });
      if (!folder) return;
      const rel = relativeFolder(repoPath, folder);
      if (rel !== null) {
        setText((t) => ({ ...t, path: rel }));
        onFilterChange({ ...latest.current, path: rel });
      }
    } catch {
      // a failed or cancelled picker changes nothing
    }
  };

  return (
    <Popover
      open={!!anchor}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
      transformOrigin={{ vertical: 'top', horizontal: 'right' }}
      slotProps={{ paper: { sx: { width: 420, p: 2, mt: 0.5, display: 'flex', flexDirection: 'column', gap: 1.25 }, 'data-testid': 'filter-popover' } as object }}
    >
      <Row label={translate('filter.author')}>
        <Autocomplete
          freeSolo
          size="small"
          options={suggestions}
          getOptionLabel={(o) => (typeof o === 'string' ? o : o.name)}
          inputValue={text.author}
          onInputChange={(_, v, reason) => { if (reason !== 'reset') setText((t) => ({ ...t, author: v })); }}
          onChange={(_, v) => {
            if (v && typeof v !== 'string') {
              setText((t) => ({ ...t, author: v.name }));
              onFilterChange({ ...latest.current, author: v.name });
            }
          }}
          renderOption={(props, o) => {
            const { key, ...rest } = props as typeof props & { key: string };
            return (
              <Box component="li" key={key} {...rest} sx={{ display: 'flex', gap: 1, alignItems: 'center', fontSize: 13 }}>
                <Box sx={{ width: 22, height: 22, borderRadius: '50%', bgcolor: 'action.selected', fontSize: 10, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0 }}>{initials(o.name)}</Box>
                <Box sx={{ flex: 1, minWidth: 0 }}>{o.name}</Box>
                <Typography variant="caption" color="text.secondary">{o.count}</Typography>
              </Box>
            );
          }}
          renderInput={(params) => <TextField {...params} autoFocus placeholder={translate('filter.authorPh')} slotProps={{ htmlInput: { ...params.inputProps, 'data-testid': 'filter-author' } }} />}
        />
      </Row>
      <Row label={translate('filter.message')}>
        <TextField fullWidth size="small" value={text.grep} placeholder={translate('filter.messagePh')} onChange={(e) => setText((t) => ({ ...t, grep: e.target.value }))} slotProps={{ htmlInput: { 'data-testid': 'filter-message' } }} />
      </Row>
      <Row label={translate('filter.path')}>
        <Box sx={{ display: 'flex', gap: 1 }}>
          <TextField fullWidth size="small" value={text.path} placeholder={translate('filter.pathPh')} onChange={(e) => setText((t) => ({ ...t, path: e.target.value }))}
            slotProps={{ htmlInput: { 'data-testid': 'filter-path', style: { fontFamily: MONO_STACK } } }} />
          <Button size="small" variant="outlined" onClick={() => void browse()}>{translate('filter.browse')}</Button>
        </Box>
      </Row>
      <Row label={translate('filter.date')}>
        <ToggleButtonGroup
          size="small"
          exclusive
          value={toggle}
          onChange={(_, v: string | null) => {
            if (v === null) return;
            if (v === 'custom') setCustom(true);
            else {
              setCustom(false);
              onFilterChange({ ...latest.current, since: v === 'any' ? '' : presetText(Number(v)), until: '' });
            }
          }}
          sx={{ '& .MuiToggleButton-root': { py: 0.25, px: 1, fontSize: 12, textTransform: 'none' } }}
        >
          <ToggleButton value="any" data-testid="date-any">{translate('filter.any')}</ToggleButton>
          {DATE_PRESETS.map((d) => <ToggleButton key={d} value={String(d)} data-testid={`date-${d}`}>{translate('filter.days', { n: d })}</ToggleButton>)}
          <ToggleButton value="custom" data-testid="date-custom">{translate('filter.custom')}</ToggleButton>
        </ToggleButtonGroup>
      </Row>
      {toggle === 'custom' && (
        <Row label="">
          <Box sx={{ display: 'flex', gap: 1 }}>
            <TextField type="date" size="small" label={translate('filter.since')} value={ISO_DAY.test(filter.since) ? filter.since : ''} onChange={(e) => onFilterChange({ ...latest.current, since: e.target.value })} slotProps={{ inputLabel: { shrink: true } }} />
            <TextField type="date" size="small" label={translate('filter.until')} value={ISO_DAY.test(filter.until) ? filter.until : ''} onChange={(e) => onFilterChange({ ...latest.current, until: e.target.value })} slotProps={{ inputLabel: { shrink: true } }} />
          </Box>
        </Row>
      )}
      <Box sx={{ display: 'flex', alignItems: 'center', pt: 0.5 }}>
        <Button size="small" disabled={!active && textBlank} data-testid="filter-clear-all" onClick={() => { setCustom(false); setText({ author: '', grep: '', path: '' }); onFilterChange({ ...EMPTY_FILTER }); }}>
          {translate('filter.clearAll')}
        </Button>
        <Box sx={{ flex: 1 }} />
        <Typography variant="caption" color="text.secondary">{translate('filter.showing', { n: shown })}</Typography>
      </Box>
    </Popover>
  );
}
