// Text search over the files at a revision, the matches grouped by file; a file opens in the browser.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import InputAdornment from '@mui/material/InputAdornment';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { CodeMatch } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { ChangesIcon } from '../../ui/icons';
import { activateOnEnter } from '../../ui/rowKeys';
import { groupByPath, markQuery } from './rules';

export interface CodeSearchDialogProps {
  open: boolean;
  path: string;
  refs: string[];
  defaultRev: string;
  onClose: () => void;
  onOpenFile: (rev: string, file: string) => void;
}

export const SEARCH_LIMIT = 200;
export const SEARCH_DELAY_MS = 300;

export function CodeSearchDialog({ open, path, refs, defaultRev, onClose, onOpenFile }: CodeSearchDialogProps) {
  const [query, setQuery] = useState('');
  const [rev, setRev] = useState(defaultRev);
  const [results, setResults] = useState<{ query: string; rev: string; matches: CodeMatch[] } | null>(null);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);

  useEffect(() => {
    if (!open) return;
    setQuery('');
    setRev(defaultRev);
    setResults(null);
    setError(null);
  }, [open, defaultRev]);

  const trimmed = query.trim();
  useEffect(() => {
    const mine = ++seq.current;
    if (!open || trimmed.length < 2) {
      setResults(null);
      setSearching(false);
      return;
    }
    // the previous results stay while the next search waits and runs
    setSearching(true);
    const timer = setTimeout(() => {
      api.searchCode(path, trimmed, rev, SEARCH_LIMIT).then(
        (matches) => {
          if (mine !== seq.current) return;
          setResults({ query: trimmed, rev, matches });
          setError(null);
          setSearching(false);
        },
        (e) => {
          if (mine !== seq.current) return;
          setResults(null);
          setError(errorMessage(e));
          setSearching(false);
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, path, trimmed, rev]);

  const groups = useMemo(() => groupByPath(results?.matches ?? []), [results]);

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="md"
      scroll
      testId="code-search-dialog"
      title={translate('search.title')}
      subtitle={translate('search.subtitle')}
    >
      <Box sx={{ display: 'flex', gap: 1, mb: 1.5 }}>
        <TextField
          autoFocus
          fullWidth
          size="small"
          value={query}
          placeholder={translate('search.placeholder2')}
          onChange={(e) => setQuery(e.target.value)}
          slotProps={{
            htmlInput: { 'data-testid': 'code-search-input', 'aria-label': translate('search.title') },
            input: { endAdornment: searching ? <InputAdornment position="end"><CircularProgress size={16} data-testid="code-search-spinner" /></InputAdornment> : undefined },
          }}
        />
        <TextField
          select
          size="small"
          value={refs.includes(rev) ? rev : ''}
          onChange={(e) => setRev(e.target.value)}
          sx={{ minWidth: 170, '& .MuiSelect-select': { fontFamily: MONO, fontSize: 13 } }}
          slotProps={{ htmlInput: { 'data-testid': 'code-search-rev' } }}
        >
          {refs.map((r) => <MenuItem key={r} value={r} sx={{ fontFamily: MONO, fontSize: 13 }}>{r}</MenuItem>)}
        </TextField>
      </Box>
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1 }} />
      {trimmed.length < 2 ? (
        <Typography color="text.secondary" sx={{ py: 2, fontSize: 13 }}>{translate('search.hint2')}</Typography>
      ) : results && results.matches.length === 0 && !searching ? (
        <Typography color="text.secondary" sx={{ py: 2, fontSize: 13 }}>{translate('search.noResults', { query: results.query })}</Typography>
      ) : results && results.matches.length > 0 ? (
        <>
          <Typography data-testid="code-search-summary" sx={{ fontSize: 12.5, color: 'text.secondary', mb: 1 }}>
            {translate('search.results', { n: results.matches.length, files: groups.length })}
            {results.matches.length >= SEARCH_LIMIT && ` ${translate('search.capped')}`}
          </Typography>
          <Box sx={{ maxHeight: '60vh', overflowY: 'auto', border: 1, borderColor: 'divider', borderRadius: 1 }} data-testid="code-search-results">
            {groups.map((g) => (
              <Box key={g.path} data-testid="code-search-group">
                <Box
                  role="button"
                  tabIndex={0}
                  data-testid="code-search-file"
                  onClick={() => onOpenFile(results.rev, g.path)}
                  onKeyDown={activateOnEnter(() => onOpenFile(results.rev, g.path))}
                  sx={{
                    position: 'sticky', top: 0, zIndex: 1, display: 'flex', alignItems: 'center', gap: 1, px: 1.25, py: 0.6, cursor: 'pointer',
                    bgcolor: 'background.paper', boxShadow: (t) => `inset 0 0 0 999px ${t.palette.action.hover}`, borderBottom: 1, borderColor: 'divider',
                    '&:hover .path': { textDecoration: 'underline' },
                  }}
                >
                  <ChangesIcon sx={{ fontSize: 16, color: 'text.secondary' }} />
                  <Typography className="path" noWrap sx={{ fontFamily: MONO, fontWeight: 700, fontSize: 12.5, flex: 1, minWidth: 0 }}>{g.path}</Typography>
                  <Chip size="small" label={g.matches.length} sx={{ height: 18, fontSize: 11 }} />
                </Box>
                {g.matches.map((m, i) => (
                  <Box key={`${m.line}-${i}`} data-testid="code-search-line" sx={{ display: 'flex', gap: 1, px: 0.5, py: 0.25, fontFamily: MONO, fontSize: 12.5, borderBottom: 1, borderColor: 'divider' }}>
                    <Box component="span" sx={{ width: 44, flexShrink: 0, textAlign: 'right', color: 'text.disabled' }}>{m.line}</Box>
                    <Box component="span" sx={{ whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', minWidth: 0 }}>
                      {markQuery(m.text, results.query).map((piece, k) =>
                        piece.hit ? (
                          <Box key={k} component="mark" sx={(t) => ({ bgcolor: alpha(t.palette.warning.main, 0.35), color: 'inherit', borderRadius: 0.5 })}>{piece.text}</Box>
                        ) : (
                          <span key={k}>{piece.text}</span>
                        ),
                      )}
                    </Box>
                  </Box>
                ))}
              </Box>
            ))}
          </Box>
        </>
      ) : null}
    </DialogFrame>
  );
}

export default CodeSearchDialog;
