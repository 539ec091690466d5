// Two refs side by side: the commits each has that the other lacks, the changed files and one file's diff.
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useEffect, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { BranchComparisonStat, Commit, FileDiff } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { FileStatusBadge } from '../../theme/FileStatusBadge';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { SimpleDiff } from '../../ui/SimpleDiff';
import { orderRefs, shortFolder, startPair, type RefOption } from './rules';

export interface CompareViewProps {
  open: boolean;
  path: string;
  repoName: string;
  refs: RefOption[];
  defaultBase: string;
  defaultHead: string;
  currentBranch: string;
  onClose: () => void;
}

const GROUP: Record<string, string> = { local_branch: 'compare.groupBranches', head: 'compare.groupBranches', remote_branch: 'compare.groupRemotes', tag: 'compare.groupTags' };

function CommitList({ title, commits, colour }: { title: string; commits: Commit[]; colour: 'success' | 'warning' }) {
  const [open, setOpen] = useState(false);
  if (commits.length === 0) return null;
  return (
    <Box sx={{ border: 1, borderColor: 'divider', borderRadius: 1 }}>
      <Box component="button" type="button" onClick={() => setOpen((o) => !o)} sx={{ all: 'unset', display: 'flex', alignItems: 'center', gap: 1, px: 1.25, py: 0.75, width: '100%', boxSizing: 'border-box', cursor: 'pointer' }}>
        <Box sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: `${colour}.main` }} />
        <Typography variant="body2" sx={{ fontWeight: 700, flex: 1 }}>{title}</Typography>
        <Chip size="small" label={commits.length} />
        <span>{open ? '▾' : '▸'}</span>
      </Box>
      {open && commits.map((c) => (
        <Box key={c.oid} sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.25, py: 0.4, borderTop: 1, borderColor: 'divider' }}>
          <Chip size="small" label={c.oid.slice(0, 7)} sx={{ fontFamily: MONO }} />
          <Typography variant="body2" noWrap sx={{ flex: 1, minWidth: 0 }}>{c.summary}</Typography>
          <Typography variant="caption" noWrap sx={{ maxWidth: 120 }} color="text.secondary">{c.author.name}</Typography>
          <Typography variant="caption" color="text.secondary">{formatRelativeTime(c.author.time)}</Typography>
        </Box>
      ))}
    </Box>
  );
}

export function CompareView({ open, path, repoName, refs, defaultBase, defaultHead, currentBranch, onClose }: CompareViewProps) {
  const [base, setBase] = useState('');
  const [head, setHead] = useState('');
  const [stat, setStat] = useState<BranchComparisonStat | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [diff, setDiff] = useState<FileDiff | null | 'loading'>(null);
  const seq = useRef(0);
  const ordered = orderRefs(refs, currentBranch);
  const names = ordered.map((r) => r.name);

  const compare = async (b: string, h: string) => {
    const mine = ++seq.current;
    setBase(b);
    setHead(h);
    if (!b || !h || b === h) {
      setStat(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    try {
      const s = await api.compareStat(path, b, h);
      if (mine === seq.current) setStat(s);
    } catch (e) {
      if (mine === seq.current) setError(errorMessage(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  };

  useEffect(() => {
    if (!open) return;
    setStat(null);
    setLoading(true);
    const mine = seq.current;
    void (async () => {
      const fork = await api.forkBase(path, defaultHead).catch(() => null);
      if (mine !== seq.current) return;
      const pair = startPair(defaultBase, defaultHead, fork, names);
      await compare(pair.base, pair.head);
    })();
  }, [open, path, defaultBase, defaultHead]); // eslint-disable-line react-hooks/exhaustive-deps

  const files = stat?.files ?? [];
  useEffect(() => {
    setSelected((s) => (s && files.some((f) => f.path === s) ? s : files[0]?.path ?? null));
  }, [stat]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (!selected || !base || !head) {
      setDiff(null);
      return;
    }
    let live = true;
    setDiff('loading');
    api.diffFiles(path, base, head, [selected]).then((d) => { if (live) setDiff(d[0] ?? null); }, (e) => { if (live) { setDiff(null); setError(errorMessage(e)); } });
    return () => { live = false; };
  }, [selected, base, head, path]);

  const added = files.reduce((n, f) => n + f.added, 0);
  const deleted = files.reduce((n, f) => n + f.deleted, 0);
  const same = base !== '' && base === head;

  const picker = (side: 'base' | 'head') => (
    <Autocomplete
      disableClearable
      size="small"
      options={ordered}
      groupBy={(o) => translate(GROUP[o.kind] ?? 'compare.groupBranches')}
      getOptionLabel={(o) => o.name}
      isOptionEqualToValue={(a, b) => a.name === b.name}
      value={ordered.find((r) => r.name === (side === 'base' ? base : head)) ?? { name: side === 'base' ? base : head, kind: 'local_branch' }}
      onChange={(_, v) => void (side === 'base' ? compare(v.name, head) : compare(base, v.name))}
      renderOption={(props, o) => (
        <Box component="li" {...props} key={o.name} sx={{ fontFamily: MONO, fontSize: '0.8rem', gap: 1 }}>
          {o.kind === 'tag' ? '⌂' : '⎇'} {o.name}
          {o.name === currentBranch && <Chip size="small" label={translate('compare.current')} sx={{ height: 18 }} />}
        </Box>
      )}
      sx={{ flex: 1, minWidth: 200 }}
      renderInput={(params) => (
        <TextField
          {...params}
          label={translate(side === 'base' ? 'compare.base' : 'compare.head')}
          placeholder={translate('compare.pickRef')}
          inputProps={{ ...params.inputProps, 'data-testid': `compare-${side}`, style: { fontFamily: MONO } }}
          color={side === 'base' ? 'warning' : 'success'}
        />
      )}
    />
  );

  return (
    <Dialog open={open} onClose={onClose} fullScreen data-testid="compare-view">
      <Box sx={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 2, py: 1, borderBottom: 1, borderColor: 'divider' }}>
          <Button size="small" onClick={onClose} sx={{ maxWidth: 220, textTransform: 'none' }}>⎇ {repoName}</Button>
          <Typography color="text.secondary">›</Typography>
          <Typography sx={{ fontWeight: 700, flex: 1 }}>{translate('compare.crumb')}</Typography>
          <Button size="small" onClick={onClose} data-testid="compare-back">{translate('compare.back')}</Button>
        </Box>
        <Box sx={{ px: 2, py: 1.5, display: 'flex', flexDirection: 'column', gap: 1.25, borderBottom: 1, borderColor: 'divider' }}>
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
            {picker('base')}
            <Tooltip title={translate('compare.swap')}>
              <IconButton aria-label={translate('compare.swap')} onClick={() => void compare(head, base)} data-testid="compare-swap">⇄</IconButton>
            </Tooltip>
            {picker('head')}
          </Box>
          {stat && !loading && !same && (
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5 }} data-testid="compare-summary">
              {stat.ahead.length === 0 && stat.behind.length === 0 ? (
                <Typography variant="body2">{translate('compare.identicalRefs')}</Typography>
              ) : (
                <>
                  <Typography variant="body2" color="success.main" sx={{ fontWeight: 700 }}>{translate('compare.summaryAhead', { n: stat.ahead.length })}</Typography>
                  <Box sx={{ width: '1px', height: 14, bgcolor: 'divider' }} />
                  <Typography variant="body2" color="warning.main" sx={{ fontWeight: 700 }}>{translate('compare.summaryBehind', { n: stat.behind.length })}</Typography>
                </>
              )}
              {(added > 0 || deleted > 0) && (
                <Typography variant="body2" sx={{ fontFamily: MONO }}>
                  <Box component="span" sx={{ color: 'success.main' }}>+{added}</Box> <Box component="span" sx={{ color: 'error.main' }}>−{deleted}</Box>
                </Typography>
              )}
            </Box>
          )}
        </Box>
        <ErrorBanner error={error} onClose={() => setError(null)} sx={{ m: 1 }} />
        {stat && !same && !loading && (stat.ahead.length > 0 || stat.behind.length > 0) && (
          <Box sx={{ px: 2, pt: 1.5, display: 'flex', flexDirection: 'column', gap: 1, maxHeight: '42vh', overflow: 'auto' }}>
            <CommitList title={translate('compare.aheadOn', { head })} commits={stat.ahead} colour="success" />
            <CommitList title={translate('compare.behindOn', { base })} commits={stat.behind} colour="warning" />
          </Box>
        )}
        <Box sx={{ flex: 1, minHeight: 0, display: 'flex', p: 2, gap: 2 }}>
          {same ? (
            <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('compare.same')}</Typography>
          ) : loading ? (
            <CircularProgress size={24} sx={{ m: 'auto' }} />
          ) : stat && stat.ahead.length === 0 && stat.behind.length === 0 && files.length === 0 ? (
            <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('compare.identical')}</Typography>
          ) : stat && files.length === 0 ? (
            <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('compare.noDiff')}</Typography>
          ) : stat ? (
            <>
              <Box sx={{ width: 340, flexShrink: 0, overflowY: 'auto', borderRight: 1, borderColor: 'divider', pr: 1 }}>
                <Typography variant="overline" sx={{ fontWeight: 700, color: 'text.secondary' }}>{translate('diffstat.filesChanged', { n: files.length })}</Typography>
                {files.map((f) => {
                  const at = f.path.lastIndexOf('/');
                  const isSel = f.path === selected;
                  const status = f.binary ? 'binary' : f.status === 'added' || f.status === 'deleted' || f.status === 'renamed' ? f.status : 'modified';
                  return (
                    <Tooltip key={f.path} title={f.path} placement="right">
                      <Box
                        role="option"
                        aria-selected={isSel}
                        tabIndex={0}
                        data-testid="compare-file"
                        onClick={() => setSelected(f.path)}
                        onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setSelected(f.path); } }}
                        sx={(t) => ({ display: 'flex', alignItems: 'center', gap: 1, px: 1, py: 0.5, borderRadius: 1, cursor: 'pointer', bgcolor: isSel ? alpha(t.palette.primary.main, 0.12) : undefined, '&:hover': { bgcolor: 'action.hover' } })}
                      >
                        <FileStatusBadge status={status} title={status} />
                        <Box sx={{ minWidth: 0 }}>
                          <Typography variant="body2" noWrap sx={{ fontWeight: isSel ? 700 : 500 }}>{f.path.slice(at + 1)}</Typography>
                          {at > 0 && <Typography variant="caption" noWrap color="text.secondary" component="div">{shortFolder(f.path.slice(0, at))}</Typography>}
                        </Box>
                      </Box>
                    </Tooltip>
                  );
                })}
              </Box>
              <Box sx={{ flex: 1, minWidth: 0, overflow: 'auto' }}>
                {diff === 'loading' ? <CircularProgress size={20} /> : diff ? <SimpleDiff files={[diff]} maxHeight={10000} /> : <Typography color="text.secondary">{translate('compare.pickFile')}</Typography>}
              </Box>
            </>
          ) : null}
        </Box>
      </Box>
    </Dialog>
  );
}

export default CompareView;
