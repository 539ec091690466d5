// The card a click on a branch's lane opens: what the branch is and what can be done with it.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Paper from '@mui/material/Paper';
import Tooltip from '@mui/material/Tooltip';
import type { ReactNode } from 'react';
import type { Oid } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import type { BranchInfo } from './rules';

export type BranchAction = 'checkout' | 'merge' | 'rename' | 'delete';
export interface CardAt {
  name: string;
  x: number;
  y: number;
}

/** Hosting-service counts for a name, or for the name without its remote part. */
export function forgeStatsFor(stats: ReadonlyMap<string, { ahead: number; behind: number }> | undefined, name: string) {
  if (!stats) return undefined;
  const s = stats.get(name) ?? (name.includes('/') ? stats.get(name.slice(name.indexOf('/') + 1)) : undefined);
  return s && (s.ahead || s.behind) ? s : undefined;
}

function Tag({ children }: { children: ReactNode }) {
  return (
    <Box component="span" sx={{ fontSize: 11, px: 0.75, py: 0.1, borderRadius: 1, border: 1, borderColor: 'divider', color: 'text.secondary', fontFamily: MONO_STACK }}>
      {children}
    </Box>
  );
}

export function BranchCard({ at, info, color, summary, currentBranch, defaultBranch, forgeBranchStats, onFocus, onBranchAction, onClose }: {
  at: CardAt;
  info: BranchInfo | undefined;
  color: string;
  summary: string | undefined;
  currentBranch: string | null;
  defaultBranch: string;
  forgeBranchStats?: ReadonlyMap<string, { ahead: number; behind: number }>;
  onFocus?: (oid: Oid) => void;
  onBranchAction?: (action: BranchAction, name: string) => void;
  onClose: () => void;
}) {
  const { name } = at;
  const current = name === currentBranch;
  const stats = name !== defaultBranch ? forgeStatsFor(forgeBranchStats, name) : undefined;
  const run = (f: () => void) => () => {
    onClose();
    f();
  };
  const act = (a: BranchAction) => run(() => onBranchAction?.(a, name));
  return (
    <Paper
      elevation={8}
      data-testid="branch-card"
      onClick={(e) => e.stopPropagation()}
      sx={{ position: 'absolute', left: at.x + 10, top: at.y - 12, minWidth: 216, maxWidth: 340, p: 1.5, zIndex: 5, display: 'flex', flexDirection: 'column', gap: 1 }}
    >
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, minWidth: 0 }}>
        <Box sx={{ width: 9, height: 9, borderRadius: '50%', bgcolor: color, flexShrink: 0 }} />
        <Box sx={{ fontFamily: MONO_STACK, fontWeight: 700, fontSize: 13, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }} title={name}>{name}</Box>
      </Box>
      <Box sx={{ display: 'flex', gap: 0.5, flexWrap: 'wrap' }}>
        {info && <Tag>{translate(`branchCard.kind.${info.kind}`)}</Tag>}
        {current && <Tag>{translate('branchCard.current')}</Tag>}
        {info && <Tag>{info.tip.slice(0, 7)}</Tag>}
        {stats && (
          <Tooltip title={translate('branchCard.forgeVs', { base: defaultBranch })}>
            <span><Tag>{`↑${stats.ahead ?? 0} ↓${stats.behind ?? 0}`}</Tag></span>
          </Tooltip>
        )}
      </Box>
      {summary && <Box sx={{ fontSize: 12.5, color: 'text.secondary' }}>{summary}</Box>}
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.5 }}>
        {onFocus && info && <Button size="small" onClick={run(() => onFocus(info.tip))}>{translate('branchCard.history')}</Button>}
        {info?.kind === 'local' && !current && <Button size="small" data-testid="card-checkout" onClick={act('checkout')}>{translate('branchCard.checkout')}</Button>}
        {info && info.kind !== 'merged' && !current && <Button size="small" data-testid="card-merge" onClick={act('merge')}>{translate('branchCard.merge')}</Button>}
        <Button size="small" onClick={run(() => void navigator.clipboard?.writeText(name).catch(() => undefined))}>{translate('branchCard.copy')}</Button>
        {info?.kind === 'local' && !current && name !== defaultBranch && (
          <>
            <Button size="small" onClick={act('rename')}>{translate('branchCard.rename')}</Button>
            <Button size="small" color="error" data-testid="card-delete" onClick={act('delete')}>{translate('branchCard.delete')}</Button>
          </>
        )}
      </Box>
    </Paper>
  );
}
