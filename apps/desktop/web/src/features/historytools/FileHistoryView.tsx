// The commits that touched one file, newest first, with the file's change at the chosen commit.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useEffect, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { Commit, FileDiff } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { activateOnEnter } from '../../ui/rowKeys';
import { MultiFileDiff } from '../diff/MultiFileDiff';

export interface FileHistoryViewProps {
  open: boolean;
  path: string;
  file: string;
  onClose: () => void;
  onOpenCommit: (oid: string) => void;
}

export function FileHistoryView({ open, path, file, onClose, onOpenCommit }: FileHistoryViewProps) {
  const [commits, setCommits] = useState<Commit[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [change, setChange] = useState<FileDiff | 'failed' | null>(null);
  const [error, setError] = useState<string | null>(null);
  // the change shown belongs to the last selection only
  const pick = useRef(0);

  const select = (oid: string) => {
    const mine = ++pick.current;
    setSelected(oid);
    setChange(null);
    api.fileDiffAt(path, oid, file).then(
      (d) => { if (mine === pick.current) setChange(d); },
      (e) => {
        if (mine !== pick.current) return;
        setChange('failed');
        setError(errorMessage(e));
      },
    );
  };

  useEffect(() => {
    if (!open || !file) return;
    pick.current++;
    setCommits(null);
    setSelected(null);
    setChange(null);
    setError(null);
    let live = true;
    api.fileHistory(path, file).then(
      (list) => {
        if (!live) return;
        setCommits(list);
        if (list.length > 0) select(list[0].oid);
      },
      (e) => { if (live) setError(errorMessage(e)); },
    );
    return () => { live = false; };
  }, [open, path, file]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="xl"
      scroll
      testId="file-history-view"
      title={<Box component="span" sx={{ fontFamily: MONO, fontSize: '1rem' }}>{file}</Box>}
      subtitle={translate('history.title')}
      headerActions={commits && <Chip size="small" label={translate('history.commitCount', { n: commits.length })} />}
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1 }} />
      <Box sx={{ display: 'flex', height: '72vh', minHeight: 240, border: 1, borderColor: 'divider', borderRadius: 1, overflow: 'hidden' }}>
        <Box role="listbox" aria-label={translate('history.title')} data-testid="file-history-list" sx={{ width: 320, flexShrink: 0, overflowY: 'auto', borderRight: 1, borderColor: 'divider' }}>
          {commits === null && !error && <Typography color="text.secondary" sx={{ p: 2, fontSize: 13 }}>{translate('history.loading')}</Typography>}
          {commits?.length === 0 && <Typography color="text.secondary" sx={{ p: 2, fontSize: 13 }}>{translate('history.empty')}</Typography>}
          {commits?.map((c) => {
            const on = c.oid === selected;
            return (
              <Box
                key={c.oid}
                role="option"
                aria-selected={on}
                tabIndex={0}
                data-testid="file-history-row"
                onClick={() => select(c.oid)}
                onKeyDown={activateOnEnter(() => select(c.oid))}
                sx={(t) => ({
                  px: 1.5, py: 0.9, cursor: 'pointer', borderBottom: 1, borderColor: 'divider',
                  borderLeft: `3px solid ${on ? t.palette.primary.main : 'transparent'}`,
                  bgcolor: on ? alpha(t.palette.primary.main, 0.08) : undefined,
                  '&:hover': { bgcolor: on ? alpha(t.palette.primary.main, 0.12) : 'action.hover' },
                  '&:focus-visible': { outline: `2px solid ${t.palette.primary.main}`, outlineOffset: -2 },
                })}
              >
                <Typography noWrap sx={{ fontWeight: 700, fontSize: 13 }}>{c.summary}</Typography>
                <Typography noWrap sx={{ fontSize: 11.5, color: 'text.secondary' }}>
                  <Box component="span" sx={{ fontFamily: MONO }}>{c.oid.slice(0, 7)}</Box>
                  {' · '}{c.author.name}{' · '}{formatRelativeTime(c.author.time)}
                </Typography>
              </Box>
            );
          })}
        </Box>
        <Box sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
          {selected === null ? (
            <Typography color="text.secondary" sx={{ m: 'auto', fontSize: 13 }}>{translate('history.selectCommit')}</Typography>
          ) : (
            <>
              <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.75, borderBottom: 1, borderColor: 'divider' }}>
                <Box component="span" sx={{ fontFamily: MONO, fontSize: 12, px: 0.75, borderRadius: 1, bgcolor: 'action.selected' }}>{selected.slice(0, 7)}</Box>
                <Typography noWrap sx={{ flex: 1, minWidth: 0, fontSize: 13, fontWeight: 600 }}>{commits?.find((c) => c.oid === selected)?.summary}</Typography>
                <Button size="small" onClick={() => onOpenCommit(selected)} data-testid="file-history-open-commit">{translate('history.openCommit')}</Button>
              </Box>
              <Box sx={{ flex: 1, minHeight: 0, overflow: 'auto', px: 1.5, pb: 1 }} data-testid="file-history-change">
                {change === null ? (
                  <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, py: 2, color: 'text.secondary', fontSize: 13 }}>
                    <CircularProgress size={14} />
                    {translate('history.loadingDiff')}
                  </Box>
                ) : change === 'failed' ? null : (
                  <MultiFileDiff bare files={[change]} />
                )}
              </Box>
            </>
          )}
        </Box>
      </Box>
    </DialogFrame>
  );
}

export default FileHistoryView;
