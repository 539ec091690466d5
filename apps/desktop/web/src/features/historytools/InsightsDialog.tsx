// Repository statistics: totals, commit activity over time and the top contributors.
import Box from '@mui/material/Box';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { RepoInsights } from '../../api/records';
import { intlLocale, translate } from '../../i18n/i18n';
import { BRAND } from '../../theme/scales';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { activityBars, contributorBars, initials } from './rules';

export interface InsightsDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
}

const VERTICAL = BRAND.gradient.replace('95deg', '0deg');

export function InsightsDialog({ open, path, onClose }: InsightsDialogProps) {
  const [data, setData] = useState<RepoInsights | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    setData(null);
    setError(null);
    let live = true;
    api.insights(path).then((d) => { if (live) setData(d); }, (e) => { if (live) setError(errorMessage(e)); });
    return () => { live = false; };
  }, [open, path]);

  const num = (n: number) => n.toLocaleString(intlLocale());
  const day = (t: number) => new Date(t * 1000).toLocaleDateString(intlLocale(), { month: 'short', day: 'numeric', year: 'numeric' });
  const tiles: [string, string][] = data
    ? [
        [translate('insights.commits'), num(data.totalCommits)],
        [translate('insights.contributors'), num(data.contributorCount)],
        [translate('insights.branches'), num(data.branchCount)],
        [translate('insights.tags'), num(data.tagCount)],
        ...(data.firstCommit ? [[translate('insights.since'), day(data.firstCommit)] as [string, string]] : []),
      ]
    : [];

  return (
    <DialogFrame open={open} onClose={onClose} maxWidth="md" scroll testId="insights-dialog" title={translate('insights.title')} subtitle={translate('insights.subtitle')}>
      <ErrorBanner error={error} onClose={() => undefined} />
      {data && (
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 3 }}>
          <Box sx={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(120px, 1fr))', gap: 1.5 }}>
            {tiles.map(([label, value]) => (
              <Box key={label} data-testid="insights-tile" sx={{ border: 1, borderColor: 'divider', borderRadius: 1.5, p: 1.5 }}>
                <Typography variant="caption" color="text.secondary">{label}</Typography>
                <Typography sx={{ fontWeight: 800, fontSize: '1.3rem' }}>{value}</Typography>
              </Box>
            ))}
          </Box>
          <Box>
            <Typography variant="overline" sx={{ fontWeight: 700, color: 'text.secondary' }}>{translate('insights.activity')}</Typography>
            {data.activity.length === 0 ? (
              <Typography color="text.secondary">{translate('insights.noActivity')}</Typography>
            ) : (
              <>
                <Box sx={{ display: 'flex', alignItems: 'flex-end', gap: '3px', height: 120 }} data-testid="insights-bars">
                  {activityBars(data.activity).map((b) => (
                    <Tooltip key={b.start} title={`${day(b.start)} · ${translate('insights.commitsN', { n: num(b.commits) })}`}>
                      <Box sx={{ flex: 1, minWidth: 4, height: `${b.height}%`, background: VERTICAL, opacity: b.empty ? 0.25 : 1, borderRadius: '3px 3px 0 0' }} />
                    </Tooltip>
                  ))}
                </Box>
                <Box sx={{ display: 'flex', justifyContent: 'space-between', mt: 0.5 }}>
                  <Typography variant="caption" color="text.secondary">{data.firstCommit ? day(data.firstCommit) : ''}</Typography>
                  <Typography variant="caption" color="text.secondary">{data.lastCommit ? day(data.lastCommit) : ''}</Typography>
                </Box>
              </>
            )}
          </Box>
          {data.contributors.length > 0 && (
            <Box>
              <Typography variant="overline" sx={{ fontWeight: 700, color: 'text.secondary' }}>{translate('insights.topContributors')}</Typography>
              {contributorBars(data.contributors).map(({ c, width }) => (
                <Box key={`${c.name}-${c.email}`} sx={{ display: 'flex', alignItems: 'center', gap: 1.5, py: 0.75 }}>
                  <Box sx={{ width: 30, height: 30, borderRadius: '50%', bgcolor: 'primary.main', color: 'primary.contrastText', display: 'flex', alignItems: 'center', justifyContent: 'center', fontWeight: 800, fontSize: '0.75rem', flexShrink: 0 }}>
                    {initials(c.name)}
                  </Box>
                  <Box sx={{ flex: 1, minWidth: 0 }}>
                    <Box sx={{ display: 'flex', justifyContent: 'space-between', gap: 1 }}>
                      <Typography variant="body2" noWrap sx={{ fontWeight: 600 }}>{c.name}</Typography>
                      <Typography variant="caption" color="text.secondary">{translate('insights.commitsN', { n: num(c.commits) })}</Typography>
                    </Box>
                    <Box sx={{ height: 6, borderRadius: 3, bgcolor: 'action.hover', mt: 0.5 }}>
                      <Box sx={{ height: 6, borderRadius: 3, width: `${width}%`, background: BRAND.gradient }} />
                    </Box>
                  </Box>
                </Box>
              ))}
            </Box>
          )}
        </Box>
      )}
    </DialogFrame>
  );
}

export default InsightsDialog;
