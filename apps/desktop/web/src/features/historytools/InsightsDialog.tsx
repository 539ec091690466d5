// Repository statistics: totals, commit activity over time and the top contributors.
import Box from '@mui/material/Box';
import { createContext, memo, useContext, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { useTheme, type Theme } from '@mui/material/styles';
import { flushSync } from 'react-dom';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { RepoInsights } from '../../api/records';
import { currentLocale, intlLocale, translate } from '../../i18n/i18n';
import { BRAND } from '../../theme/scales';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { useKeyChange } from '../../ui/useKeyChange';
import { afterPaint } from '../session/afterPaint';
import { activityBars, contributorBars, initials } from './rules';
import { useSharedTip } from './useSharedTip';

export interface InsightsDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
}

const VERTICAL = BRAND.gradient.replace('95deg', '0deg');
/** A contributor's row: 30-px initials between 6-px paddings. */
const PERSON_H = 42;

/** The dialog's rules in one sheet: its tiles, bars and rows are plain elements. */
function insightsSheet(t: Theme) {
  const caption = { ...t.typography.caption, color: t.palette.text.secondary };
  return {
    display: 'flex', flexDirection: 'column', gap: t.spacing(3),
    '& .in-tiles': { display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(120px, 1fr))', gap: t.spacing(1.5) },
    '& .in-tile': { border: `1px solid ${t.palette.divider}`, borderRadius: 1.5, padding: t.spacing(1.5), display: 'flex', flexDirection: 'column' },
    '& .in-label': caption,
    '& .in-value': { ...t.typography.body1, fontWeight: 800, fontSize: '1.3rem' },
    // a date is longer than a count: smaller and on one line, so no character is left alone on a second line
    '& .in-value.in-date': { fontSize: '1.05rem', lineHeight: '1.95rem', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' },
    '& .in-overline': { ...t.typography.overline, display: 'block', fontWeight: 700, color: t.palette.text.secondary },
    '& .in-empty': { ...t.typography.body1, margin: 0, color: t.palette.text.secondary },
    '& .in-bars': { display: 'flex', alignItems: 'flex-end', gap: '3px', height: 120 },
    '& .in-bar': { flex: 1, minWidth: 4, background: VERTICAL, borderRadius: '3px 3px 0 0' },
    '& .in-bar[data-empty]': { opacity: 0.25 },
    '& .in-ends': { display: 'flex', justifyContent: 'space-between', marginTop: t.spacing(0.5) },
    '& .in-person': { display: 'flex', alignItems: 'center', gap: t.spacing(1.5), height: PERSON_H, boxSizing: 'border-box', padding: t.spacing(0.75, 0) },
    '& .in-initials': {
      width: 30, height: 30, borderRadius: '50%', backgroundColor: t.palette.primary.main, color: t.palette.primary.contrastText, display: 'flex',
      alignItems: 'center', justifyContent: 'center', fontWeight: 800, fontSize: '0.75rem', flexShrink: 0,
    },
    '& .in-who': { flex: 1, minWidth: 0 },
    '& .in-line': { display: 'flex', justifyContent: 'space-between', gap: t.spacing(1) },
    '& .in-name': { ...t.typography.body2, fontWeight: 600, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' },
    '& .in-track': { height: 6, borderRadius: 3, backgroundColor: t.palette.action.hover, marginTop: t.spacing(0.5) },
    '& .in-fill': { height: 6, borderRadius: 3, background: BRAND.gradient },
  } as const;
}

/** The answer, read by the parts of the dialog that show it: only they are drawn again when it arrives. */
const Loaded = createContext<{ data: RepoInsights | null; error: string | null }>({ data: null, error: null });

const Frame = memo(DialogFrame);

export function InsightsDialog({ open, path, onClose }: InsightsDialogProps) {
  const theme = useTheme();
  const [data, setData] = useState<RepoInsights | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Another opening starts from nothing (closing keeps what it shows while it fades).
  if (useKeyChange(open ? [path] : null) && open) {
    if (data !== null) setData(null);
    if (error !== null) setError(null);
  }
  useEffect(() => {
    if (!open) return;
    let live = true;
    // drawn in the task the answer arrives in, so no frame comes between them
    api.insights(path).then((d) => { if (live) flushSync(() => setData(d)); }, (e) => { if (live) setError(errorMessage(e)); });
    return () => { live = false; };
  }, [open, path]);
  const loaded = useMemo(() => ({ data, error }), [data, error]);

  // one tooltip for the bars, made when one is hovered; the frame and the sheet are set when the dialog
  // opens, so the answer adds only plain elements
  const { handlers, tip } = useSharedTip((_key, el) => el.getAttribute('aria-label'));
  // (another language draws them again)
  const locale = currentLocale();
  const body = useMemo(
    () => (
      <>
        <InsightsError />
        <Box sx={insightsSheet(theme)} className="in-body">
          <InsightsBody tipHandlers={handlers} />
        </Box>
      </>
    ),
    [theme, handlers, locale],
  );
  return (
    <Loaded.Provider value={loaded}>
      <Frame open={open} onClose={onClose} maxWidth="md" scroll testId="insights-dialog" title={translate('insights.title')} subtitle={translate('insights.subtitle')}>
        {body}
      </Frame>
      {tip}
    </Loaded.Provider>
  );
}

function InsightsError() {
  const { error } = useContext(Loaded);
  // made with an error only: mounted with the dialog, its own effect would queue a render
  return error ? <ErrorBanner error={error} onClose={() => undefined} /> : null;
}

function InsightsBody({ tipHandlers }: { tipHandlers: ReturnType<typeof useSharedTip>['handlers'] }) {
  const { data } = useContext(Loaded);
  // one formatter each (toLocaleString with a locale builds a new one per call: a dozen bars made dozens)
  const locale = intlLocale();
  const { num, day } = useMemo(() => {
    const numbers = new Intl.NumberFormat(locale);
    const dates = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' });
    // a formatter's first use takes milliseconds: done here, while the answer is on its way
    numbers.format(0);
    dates.format(0);
    return { num: (n: number) => numbers.format(n), day: (t: number) => dates.format(new Date(t * 1000)) };
  }, [locale]);
  // The tiles are drawn with the answer; the bars and the contributors, in their places already, once
  // the tiles are painted.
  const [charted, setCharted] = useState<RepoInsights | null>(null);
  // (a layout effect: the answer's commit then leaves React no task of its own before the paint)
  useLayoutEffect(() => {
    if (data) return afterPaint(() => setCharted(data));
  }, [data]);
  if (!data) return null;
  const charts = charted === data;
  const tiles: [string, string, boolean?][] = [
    [translate('insights.commits'), num(data.totalCommits)],
    [translate('insights.contributors'), num(data.contributorCount)],
    [translate('insights.branches'), num(data.branchCount)],
    [translate('insights.tags'), num(data.tagCount)],
    ...(data.firstCommit ? [[translate('insights.since'), day(data.firstCommit), true] as [string, string, boolean]] : []),
  ];
  const barLabel = (b: { start: number; commits: number }) => `${day(b.start)} · ${translate('insights.commitsN', { n: num(b.commits) })}`;
  return (
    <>
      <div className="in-tiles">
        {tiles.map(([label, value, date]) => (
          <div key={label} data-testid="insights-tile" className="in-tile">
            <span className="in-label">{label}</span>
            <span className={date ? 'in-value in-date' : 'in-value'} title={date ? value : undefined}>{value}</span>
          </div>
        ))}
      </div>
      <div>
        <span className="in-overline">{translate('insights.activity')}</span>
        {data.activity.length === 0 ? (
          <p className="in-empty">{translate('insights.noActivity')}</p>
        ) : (
          <>
            <div className="in-bars" data-testid="insights-bars" {...tipHandlers}>
              {charts && activityBars(data.activity).map((b, i) => (
                <div key={b.start} className="in-bar" data-tip={i} aria-label={barLabel(b)} data-empty={b.empty ? '' : undefined} style={{ height: `${b.height}%` }} />
              ))}
            </div>
            <div className="in-ends">
              <span className="in-label">{data.firstCommit ? day(data.firstCommit) : ''}</span>
              <span className="in-label">{data.lastCommit ? day(data.lastCommit) : ''}</span>
            </div>
          </>
        )}
      </div>
      {data.contributors.length > 0 && (
        <div>
          <span className="in-overline">{translate('insights.topContributors')}</span>
          <div style={{ minHeight: data.contributors.length * PERSON_H }}>
            {charts && contributorBars(data.contributors).map(({ c, width }) => (
              <div key={`${c.name}-${c.email}`} className="in-person">
                <div className="in-initials">{initials(c.name)}</div>
                <div className="in-who">
                  <div className="in-line">
                    <span className="in-name">{c.name}</span>
                    <span className="in-label">{translate('insights.commitsN', { n: num(c.commits) })}</span>
                  </div>
                  <div className="in-track">
                    <div className="in-fill" style={{ width: `${width}%` }} />
                  </div>
                </div>
              </div>
            ))}
          </div>
        </div>
      )}
    </>
  );
}

export default InsightsDialog;
