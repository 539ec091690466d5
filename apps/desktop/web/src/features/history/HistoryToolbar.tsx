// The history's own buttons: interactive rebase, stashes, fetch, and pull and push coloured by the
// current branch's sync state with the counts as badges.
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import type { ReactNode } from 'react';
import { shortcutText } from '../../app/shortcuts';
import { translate } from '../../i18n/i18n';
import { FetchIcon, PullIcon, PushIcon, StashIcon } from '../../ui/icons';
import { Tip } from '../../ui/Tip';
import { commitCount } from '../actions/useGitActions';
import { syncState } from './rules';

export interface HistoryToolbarProps {
  busy: boolean;
  upstream: string | null;
  ahead: number;
  behind: number;
  hasRemote: boolean;
  stashCount: number;
  onFetch: () => void;
  onPull: () => void;
  onPush: () => void;
  onAddRemote?: () => void;
  /** the rebase plan: absent until it can be offered at all; null while no linear run of local commits exists */
  onRebase?: (() => void) | null;
  onOpenStash?: () => void;
}

const badgeText = (n: number) => String(Math.min(n, 99));

function ToolIcon({ hint, testId, onClick, disabled, filled, badge, children }: { hint: string; testId: string; onClick?: () => void; disabled?: boolean; filled?: boolean; badge?: number; children: ReactNode }) {
  return (
    <Tip title={hint}>
      <span>
        <IconButton
          size="small"
          aria-label={hint}
          data-testid={testId}
          data-filled={filled ? 'true' : undefined}
          disabled={disabled}
          onClick={onClick}
          sx={{
            position: 'relative', width: 28, height: 28, borderRadius: 1.5,
            color: filled ? 'primary.contrastText' : 'text.secondary',
            bgcolor: filled ? 'primary.main' : undefined,
            '&:hover': { bgcolor: filled ? 'primary.dark' : 'action.hover' },
            '&.Mui-disabled': filled ? { bgcolor: 'action.disabledBackground' } : {},
          }}
        >
          {children}
          {badge !== undefined && badge > 0 && (
            <Box
              component="span"
              data-testid={`${testId}-badge`}
              sx={{
                position: 'absolute', top: -4, right: -5, minWidth: 15, height: 15, px: 0.4, borderRadius: 8, fontSize: 10, fontWeight: 700, lineHeight: '15px',
                textAlign: 'center', bgcolor: filled ? 'background.paper' : 'primary.main', color: filled ? 'primary.main' : 'primary.contrastText',
                border: 1, borderColor: 'primary.main', boxSizing: 'border-box',
              }}
            >
              {badgeText(badge)}
            </Box>
          )}
        </IconButton>
      </span>
    </Tip>
  );
}

function RebaseIcon() {
  return (
    <Box component="svg" viewBox="0 0 24 24" aria-hidden sx={{ width: 17, height: 17, fill: 'none', stroke: 'currentColor', strokeWidth: 1.8, strokeLinecap: 'round', strokeLinejoin: 'round' }}>
      <circle cx="6" cy="5.5" r="2" /><circle cx="6" cy="18.5" r="2" /><circle cx="18" cy="12" r="2" /><path d="M6 7.5v9M8 5.5h4a4 4 0 0 1 4 4v.5" />
    </Box>
  );
}

export function HistoryToolbar(p: HistoryToolbarProps) {
  const sync = syncState({ upstream: p.upstream, ahead: p.ahead, behind: p.behind });
  const withKey = (text: string, id: string) => `${text} (${shortcutText(id)})`;
  const upstream = p.upstream ?? '';
  const pullText = sync.pull === 'behind' ? translate('actions.pull.behind', { n: commitCount(p.behind), upstream }) : translate('actions.pull.clean');
  const pushText = !p.hasRemote
    ? translate('actions.push.noRemote')
    : sync.push === 'publish'
      ? translate('actions.push.publish')
      : sync.push === 'ahead'
        ? translate('actions.push.ahead', { n: commitCount(p.ahead), upstream })
        : translate('actions.push.clean');
  const pushClick = !p.hasRemote && p.onAddRemote ? p.onAddRemote : p.onPush;
  return (
    <Box role="toolbar" aria-label={translate('workspace.actions')} sx={{ display: 'flex', alignItems: 'center', gap: 0.5, flexShrink: 0 }}>
      {p.onRebase !== undefined && (
        <ToolIcon testId="act-rebase-plan" hint={p.onRebase ? translate('actions.rebase') : translate('rebase.disabled')} disabled={p.busy || !p.onRebase} onClick={p.onRebase ?? undefined}>
          <RebaseIcon />
        </ToolIcon>
      )}
      {p.onOpenStash && (
        <ToolIcon testId="act-stashes" hint={p.stashCount > 0 ? translate('actions.stashN', { n: p.stashCount }) : translate('actions.stash')} disabled={p.busy} onClick={p.onOpenStash} badge={p.stashCount}>
          <StashIcon sx={{ fontSize: 17 }} />
        </ToolIcon>
      )}
      <ToolIcon testId="act-fetch" hint={withKey(translate('actions.fetch'), 'fetch')} disabled={p.busy} onClick={p.onFetch}>
        <FetchIcon sx={{ fontSize: 17 }} />
      </ToolIcon>
      <ToolIcon testId="act-pull" hint={withKey(pullText, 'pull')} disabled={p.busy} onClick={p.onPull} filled={sync.pull === 'behind'} badge={sync.pull === 'behind' ? p.behind : undefined}>
        <PullIcon sx={{ fontSize: 17 }} />
      </ToolIcon>
      <ToolIcon testId="act-push" hint={withKey(pushText, 'push')} disabled={p.busy} onClick={pushClick} filled={p.hasRemote && sync.push !== 'clean'} badge={p.hasRemote && sync.push === 'ahead' ? p.ahead : undefined}>
        <PushIcon sx={{ fontSize: 17 }} />
      </ToolIcon>
    </Box>
  );
}
