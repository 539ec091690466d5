// The changes tab: the changed files beside the shared multi-file diff, with the inline comment threads.
import Box from '@mui/material/Box';
import Checkbox from '@mui/material/Checkbox';
import FormControlLabel from '@mui/material/FormControlLabel';
import Paper from '@mui/material/Paper';
import Skeleton from '@mui/material/Skeleton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useMemo, useState, type KeyboardEvent } from 'react';
import type { FileDiff, FileStat, PullConversation } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { focusRing, moveRowFocus } from '../../ui/rowKeys';
import { MultiFileDiff } from '../diff/MultiFileDiff';
import type { CommentActions } from '../diff/threads';
import { useDeferredDiffs } from '../diff/useDeferredDiffs';
import { commentedFiles, commentsByFile, statusLetter } from './rules';

export interface PullChangesProps {
  stats: FileStat[] | null;
  fetchFiles: (paths: string[]) => Promise<FileDiff[]>;
  conversation: PullConversation | null;
  comments: CommentActions;
  jumpFile: { path: string; nonce: number } | null;
  /** Scrolls the diff to a file (sets the jump request). */
  onJumpFile: (path: string) => void;
}

export function PullChanges({ stats, fetchFiles, conversation, comments, jumpFile, onJumpFile }: PullChangesProps) {
  const diffs = useDeferredDiffs(stats, fetchFiles);
  const [onlyCommented, setOnlyCommented] = useState(false);
  const [currentFile, setCurrentFile] = useState<string | null>(null);
  const commented = useMemo(() => commentedFiles(conversation), [conversation]);
  const roots = useMemo(() => commentsByFile(conversation), [conversation]);
  const shownStats = useMemo(() => (stats && onlyCommented ? stats.filter((s) => commented.has(s.path)) : stats ?? []), [stats, onlyCommented, commented]);
  const shownFiles = useMemo(
    () => (onlyCommented ? diffs.files.filter((f) => commented.has(f.path)) : diffs.files),
    [diffs.files, onlyCommented, commented],
  );

  if (!stats) {
    return (
      <Box sx={{ p: 2 }} data-testid="pr-changes-loading">
        {[0, 1, 2, 3].map((i) => (
          <Skeleton key={i} height={28} />
        ))}
      </Box>
    );
  }

  const open = (path: string) => {
    const info = diffs.deferred.get(path);
    if (info && info.autoload && info.state === 'idle') diffs.request([path]);
    onJumpFile(path);
  };
  const onKey = (e: KeyboardEvent<HTMLElement>, path: string) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      open(path);
    } else moveRowFocus(e);
  };

  return (
    <Box sx={{ display: 'grid', gridTemplateColumns: { xs: '1fr', md: '260px minmax(0, 1fr)' }, gap: 2, alignItems: 'start' }} data-testid="pr-changes">
      <Paper variant="outlined" sx={{ position: { md: 'sticky' }, top: 0, zIndex: 3, overflow: 'hidden' }} data-testid="pr-file-list">
        <Box sx={{ px: 1.5, py: 1, borderBottom: 1, borderColor: 'divider' }}>
          <Typography sx={{ fontWeight: 700, fontSize: 13 }}>{translate('pr.files.count', { n: stats.length })}</Typography>
          {commented.size > 0 && (
            <FormControlLabel
              sx={{ '& .MuiFormControlLabel-label': { fontSize: 12 } }}
              control={<Checkbox size="small" checked={onlyCommented} onChange={(e) => setOnlyCommented(e.target.checked)} />}
              label={translate('pr.onlyCommented', { n: commented.size })}
            />
          )}
        </Box>
        <Box role="listbox" aria-label={translate('pr.files.count', { n: stats.length })} sx={{ maxHeight: 'calc(100vh - 280px)', overflowY: 'auto' }}>
          {shownStats.map((f) => {
            const st = statusLetter(f.status);
            const n = roots.get(f.path) ?? 0;
            const selected = currentFile === f.path;
            return (
              <Box
                key={f.path}
                role="option"
                aria-selected={selected}
                tabIndex={0}
                onClick={() => open(f.path)}
                onKeyDown={(e) => onKey(e, f.path)}
                data-testid="pr-file-row"
                sx={{
                  display: 'flex',
                  alignItems: 'center',
                  gap: 1,
                  px: 1.5,
                  py: 0.5,
                  cursor: 'pointer',
                  fontSize: 12,
                  bgcolor: selected ? 'action.selected' : 'transparent',
                  boxShadow: selected ? (t) => `inset 2px 0 0 ${t.palette.primary.main}` : 'none',
                  '&:hover': { bgcolor: selected ? 'action.selected' : 'action.hover' },
                  ...focusRing,
                }}
              >
                <Box component="span" sx={{ fontFamily: MONO_STACK, fontWeight: 700, color: `${st.tone}.main`, width: 12 }}>
                  {st.letter}
                </Box>
                <Tooltip title={f.path} enterDelay={600}>
                  {/* clipped at its start, so the file name stays visible */}
                  <Box component="span" sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', direction: 'rtl', textAlign: 'left' }}>
                    <bdi>{f.path}</bdi>
                  </Box>
                </Tooltip>
                {n > 0 && (
                  <Box component="span" sx={{ color: 'warning.main' }}>
                    ● {n}
                  </Box>
                )}
                {f.added > 0 && <Box component="span" sx={{ color: 'success.main', fontFamily: MONO_STACK }}>+{f.added}</Box>}
                {f.deleted > 0 && <Box component="span" sx={{ color: 'error.main', fontFamily: MONO_STACK }}>−{f.deleted}</Box>}
              </Box>
            );
          })}
        </Box>
      </Paper>
      <Box sx={{ minWidth: 0 }}>
        {onlyCommented && shownFiles.length === 0 ? (
          <Typography color="text.secondary">{translate('pr.onlyCommentedEmpty')}</Typography>
        ) : (
          <MultiFileDiff
            files={shownFiles}
            comments={comments}
            scrollToFile={jumpFile}
            onCurrentFileChange={setCurrentFile}
            deferred={diffs.deferred}
            onNeedFile={(path) => diffs.request([path])}
          />
        )}
      </Box>
    </Box>
  );
}
