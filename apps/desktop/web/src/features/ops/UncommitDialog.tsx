// Taking the newest commits off the current branch while keeping their changes as edits.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useEffect, useState } from 'react';
import type { Commit, Oid, RepoRef } from '../../api/records';
import { plural, translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { uncommitRows, uncommitTarget } from './rules';

export interface OwnCommits {
  base: string;
  oids: Set<Oid>;
}

export interface UncommitDialogProps {
  open: boolean;
  onClose: () => void;
  branch: string;
  branchRef: RepoRef | null;
  commits: Commit[];
  loadOwn: () => Promise<OwnCommits | null>;
  onUndo: (to: Oid, n: number) => void;
}

export function UncommitDialog({ open, onClose, branch, branchRef, commits, loadOwn, onUndo }: UncommitDialogProps) {
  const [count, setCount] = useState(1);
  const [own, setOwn] = useState<OwnCommits | null>(null);
  useEffect(() => {
    if (!open) return;
    setCount(1);
    setOwn(null);
    let live = true;
    loadOwn().then((o) => { if (live) setOwn(o); }, () => undefined);
    return () => { live = false; };
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps

  const rows = uncommitRows(commits, own, branchRef?.upstream, branchRef?.ahead);
  const to = uncommitTarget(commits, count);
  const chosen = rows.slice(0, count);
  const fromBase = chosen.filter((r) => r.fromBase).length;
  const pushed = chosen.filter((r) => r.pushed).length;
  const label = plural(count, { one: translate('uncommit.actionOne'), other: translate('uncommit.actionMany', { n: count }) });

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      scroll
      testId="uncommit-dialog"
      title={translate('uncommit.title', { branch })}
      subtitle={translate('uncommit.hint')}
      actions={
        <>
          <Button onClick={onClose}>{translate('common.cancel')}</Button>
          <Button variant="contained" color="warning" disabled={!to} onClick={() => to && onUndo(to, count)} data-testid="uncommit-action">{label}</Button>
        </>
      }
    >
      {rows.length === 0 ? (
        <Typography color="text.secondary">{translate('uncommit.none')}</Typography>
      ) : (
        <Box role="listbox" aria-label={translate('uncommit.title', { branch })}>
          {rows.map((r, k) => {
            const selected = k < count;
            const row = (
              <Box
                key={r.commit.oid}
                role="option"
                aria-selected={selected}
                aria-disabled={!r.selectable}
                tabIndex={r.selectable ? 0 : -1}
                data-testid="uncommit-row"
                onClick={() => r.selectable && setCount(k + 1)}
                onKeyDown={(e) => {
                  if ((e.key === 'Enter' || e.key === ' ') && r.selectable) {
                    e.preventDefault();
                    setCount(k + 1);
                  }
                }}
                sx={(t) => ({
                  display: 'flex', alignItems: 'center', gap: 1.25, px: 1, py: 0.6, borderRadius: 1, cursor: r.selectable ? 'pointer' : 'default',
                  opacity: r.selectable ? 1 : 0.5, bgcolor: selected ? alpha(t.palette.warning.main, 0.08) : undefined,
                  '&:hover': { bgcolor: r.selectable ? 'action.hover' : undefined },
                  '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main', outlineOffset: '-2px' },
                })}
              >
                <Box sx={{ width: 12, height: 12, borderRadius: '50%', border: 2, borderColor: 'warning.main', bgcolor: selected ? 'warning.main' : 'transparent', flexShrink: 0 }} />
                <Box component="code" sx={{ fontFamily: MONO, fontSize: '0.74rem', color: 'text.secondary' }}>{r.commit.oid.slice(0, 7)}</Box>
                <Typography variant="body2" noWrap sx={{ flex: 1, minWidth: 0, textDecoration: selected ? 'line-through' : 'none' }}>{r.commit.summary}</Typography>
                {r.fromBase && own && <Chip size="small" color="warning" variant="outlined" label={translate('uncommit.onBase', { base: own.base })} />}
                {!r.fromBase && r.pushed && <Chip size="small" variant="outlined" label={translate('uncommit.pushed')} />}
                <Typography variant="caption" color="text.secondary" sx={{ whiteSpace: 'nowrap' }}>{formatRelativeTime(r.commit.author.time)}</Typography>
              </Box>
            );
            return r.selectable ? row : <Tooltip key={r.commit.oid} title={translate('uncommit.root')}>{row}</Tooltip>;
          })}
        </Box>
      )}
      {count > 0 && rows.length > 0 && (
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, mt: 2 }}>
          <Typography variant="body2" color="text.secondary">{translate('uncommit.keepsEdits')}</Typography>
          {fromBase > 0 && own && <Alert severity="warning">{translate('uncommit.baseWarning', { n: fromBase, base: own.base })}</Alert>}
          {pushed > 0 && <Alert severity="warning">{translate('uncommit.pushedWarning', { n: pushed, upstream: branchRef?.upstream ?? '' })}</Alert>}
        </Box>
      )}
    </DialogFrame>
  );
}

export default UncommitDialog;
