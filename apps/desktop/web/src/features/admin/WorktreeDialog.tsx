// Linked worktrees: list, add (on a branch, a new branch, or detached), open and remove.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import FormControlLabel from '@mui/material/FormControlLabel';
import LinearProgress from '@mui/material/LinearProgress';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../../api/errors';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { BranchIcon, PlusIcon } from '../../ui/icons';
import { canRemoveWorktree, offersForceRemoval, worktreeBranchArg } from './rules';
import { useAdminList, type ToastFn } from './useAdminList';

export interface WorktreeDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
  onOpen: (worktreePath: string) => void;
  onToast: ToastFn;
}

export default function WorktreeDialog({ open, path, onClose, onOpen, onToast }: WorktreeDialogProps) {
  const { data, error, setError, busy, setBusyFree, run } = useWorktrees(open, path);
  const confirm = useConfirm();
  const [adding, setAdding] = useState(false);
  const [dir, setDir] = useState('');
  const [branch, setBranch] = useState('');
  const [create, setCreate] = useState(false);
  const [detached, setDetached] = useState(false);
  const resetForm = () => {
    setAdding(false);
    setDir('');
    setBranch('');
    setCreate(false);
    setDetached(false);
  };
  useEffect(() => {
    if (open) resetForm();
  }, [open]);
  const canCreate = dir.trim() !== '' && (detached || branch.trim() !== '') && busy === null;
  const submit = async () => {
    if (!canCreate) return;
    const ok = await run('+', () => api.worktreeAdd(path, dir.trim(), worktreeBranchArg(branch, detached), create));
    if (ok) {
      resetForm();
      onToast('success', translate('worktrees.added'));
    }
  };
  const remove = async (wt: string) => {
    if (!(await confirm({ title: translate('worktrees.removeTitle'), message: translate('worktrees.removeBody', { path: wt }), confirmLabel: translate('worktrees.remove') }))) return;
    setBusyFree(wt);
    const refusal = await api.worktreeRemove(path, wt, false).then(() => null, (e: unknown) => errorMessage(e));
    setBusyFree(null);
    if (refusal !== null) {
      // Force is offered only for local changes; other refusals show git's reason.
      const force = offersForceRemoval(refusal) && (await confirm({ title: translate('worktrees.removeTitle'), message: translate('worktrees.forceBody'), warning: translate('worktrees.forceWarning'), confirmLabel: translate('worktrees.remove') }));
      if (!force) {
        setError(refusal);
        return;
      }
    }
    // After a plain removal this only reloads the list; after a refusal it forces.
    await run(wt, refusal === null ? async () => undefined : () => api.worktreeRemove(path, wt, true), () => onToast('success', translate('worktrees.removed')));
  };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy !== null}
      title={translate('worktrees.title')}
      subtitle={translate('worktrees.subtitle')}
      onSubmit={adding ? () => void submit() : undefined}
      submitDisabled={!canCreate}
      testId="worktrees"
      headerActions={<Button size="small" startIcon={<PlusIcon />} onClick={() => setAdding(!adding)} disabled={busy !== null} data-testid="worktrees-add">{translate('worktrees.add')}</Button>}
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {adding && (
        <Stack spacing={1.5} sx={{ p: 2, mb: 2, border: 1, borderColor: 'divider', borderRadius: 1 }}>
          <Typography variant="subtitle2">{translate('worktrees.addTitle')}</Typography>
          <TextField size="small" autoFocus label={translate('worktrees.pathLabel')} helperText={translate('worktrees.pathHelp')} value={dir} onChange={(e) => setDir(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'worktree-path', style: { fontFamily: MONO } } }} />
          <TextField size="small" label={translate('worktrees.branchLabel')} helperText={translate('worktrees.branchHelp')} value={branch} disabled={detached} onChange={(e) => setBranch(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'worktree-branch', style: { fontFamily: MONO } } }} />
          <Box sx={{ display: 'flex', gap: 2, flexWrap: 'wrap', alignItems: 'center' }}>
            <FormControlLabel control={<Checkbox size="small" checked={create} disabled={detached} onChange={(e) => setCreate(e.target.checked)} />} label={translate('worktrees.newBranch')} />
            <FormControlLabel control={<Checkbox size="small" checked={detached} onChange={(e) => setDetached(e.target.checked)} data-testid="worktree-detached" />} label={translate('worktrees.detachedCheckout')} />
            <Box sx={{ flex: 1 }} />
            <Button variant="contained" disabled={!canCreate} onClick={() => void submit()} startIcon={busy === '+' ? <CircularProgress size={14} /> : undefined} data-testid="worktree-create">{translate('worktrees.create')}</Button>
          </Box>
        </Stack>
      )}
      {!data && !error && <LinearProgress sx={{ my: 2 }} />}
      {data && data.length <= 1 && <Typography variant="body2" color="text.secondary" sx={{ mb: 1 }}>{translate('worktrees.empty')}</Typography>}
      {data && data.length > 0 && (
        <Box sx={{ maxHeight: '60vh', overflowY: 'auto' }}>
          {data.map((w, i) => {
            const current = w.path === path;
            return (
              <Box key={w.path} sx={{ display: 'flex', alignItems: 'center', gap: 1.25, px: 1, py: 1, borderRadius: 1, bgcolor: current ? 'action.selected' : undefined }} data-testid="worktree-row">
                <Box sx={{ color: 'text.secondary', display: 'flex' }}>{w.detached ? <Box sx={{ width: 12, height: 12, border: 2, borderColor: 'currentColor', borderRadius: '50%' }} /> : <BranchIcon fontSize="small" />}</Box>
                <Box sx={{ flex: 1, minWidth: 0 }}>
                  <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.75 }}>
                    <Typography variant="body2" sx={{ fontWeight: 700 }} noWrap>{w.detached ? translate('worktrees.detached') : w.branch}</Typography>
                    {current && <Chip size="small" color="primary" label={translate('worktrees.current')} />}
                    {i === 0 && !current && <Chip size="small" label={translate('worktrees.main')} />}
                    {w.locked && <Tooltip title={translate('worktrees.locked')}><Box component="span" sx={{ color: 'warning.main', fontSize: 13 }}>🔒</Box></Tooltip>}
                  </Box>
                  <Typography variant="caption" color="text.secondary" noWrap component="div" sx={{ fontFamily: MONO }}>{w.path} · {w.head.slice(0, 10)}</Typography>
                </Box>
                <Button size="small" disabled={current || busy !== null} onClick={() => onOpen(w.path)}>{translate('worktrees.open')}</Button>
                <Button size="small" color="error" disabled={!canRemoveWorktree(i, w, path) || busy !== null} onClick={() => void remove(w.path)} startIcon={busy === w.path ? <CircularProgress size={14} /> : undefined} data-testid="worktree-remove">
                  {translate('worktrees.remove')}
                </Button>
              </Box>
            );
          })}
        </Box>
      )}
    </DialogFrame>
  );
}

function useWorktrees(open: boolean, path: string) {
  const list = useAdminList(open, useCallback(() => api.worktrees(path), [path]));
  const [free, setBusyFree] = useState<string | null>(null);
  return { ...list, busy: list.busy ?? free, setBusyFree };
}
