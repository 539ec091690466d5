// Clone by address, or from the user's repositories on a hosting account, with progress and cancel.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import LinearProgress from '@mui/material/LinearProgress';
import Link from '@mui/material/Link';
import Stack from '@mui/material/Stack';
import Tab from '@mui/material/Tab';
import Tabs from '@mui/material/Tabs';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState } from 'react';
import { classifyError, errorMessage } from '../../api/errors';
import * as api from '../../api/operations';
import type { RemoteRepo } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { CloneIcon, FolderIcon } from '../../ui/icons';
import { CLONE_PROVIDERS, destinationOf, filterRepos, folderFromUrl, tokenPage, type CloneTab } from './rules';

export interface CloneWizardProps {
  open: boolean;
  busy: boolean;
  progress: { phase: string; percent: number | null } | null;
  onCancel?: () => void;
  onClose: () => void;
  onClone: (url: string, dest: string) => void;
}

type Connection = 'unknown' | 'connected' | 'disconnected';

export default function CloneWizard({ open, busy, progress, onCancel, onClose, onClone }: CloneWizardProps) {
  const [tab, setTab] = useState<CloneTab>('github');
  const [host, setHost] = useState(CLONE_PROVIDERS[0].host);
  const [connection, setConnection] = useState<Connection>('unknown');
  const [repos, setRepos] = useState<RemoteRepo[] | null>(null);
  const [selected, setSelected] = useState<RemoteRepo | null>(null);
  const [search, setSearch] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [connecting, setConnecting] = useState(false);
  // Whether the token field holds something; the token itself is never kept in state.
  const [hasToken, setHasToken] = useState(false);
  const tokenField = useRef<HTMLInputElement | null>(null);
  // Kept across openings.
  const [url, setUrl] = useState('');
  const [parent, setParent] = useState('');
  const [folder, setFolder] = useState('');
  const generation = useRef(0);
  const running = progress !== null;

  const listRepos = async (id: string, h: string, g: number) => {
    setRepos(null);
    try {
      const list = await api.providerListRepos(id, h);
      if (g === generation.current) setRepos(list);
    } catch (e) {
      if (g !== generation.current) return;
      const message = errorMessage(e);
      if (classifyError(message, (e as { code?: string }).code)?.kind === 'forgeAuth') {
        setNote(translate('clone.credentialRejected', { host: h }));
        setConnection('disconnected');
      } else {
        setError(message);
        setRepos([]);
      }
    }
  };

  const select = (next: CloneTab) => {
    const g = ++generation.current;
    setTab(next);
    setError(null);
    setNote(null);
    setSelected(null);
    setRepos(null);
    setSearch('');
    if (tokenField.current) tokenField.current.value = '';
    setHasToken(false);
    const p = CLONE_PROVIDERS.find((x) => x.id === next);
    if (!p) return;
    setHost(p.host);
    setConnection('unknown');
    api.providerConnected(p.host).then(
      (has) => {
        if (g !== generation.current) return;
        setConnection(has ? 'connected' : 'disconnected');
        if (has) void listRepos(p.id, p.host, g);
      },
      (e) => { if (g === generation.current) setError(errorMessage(e)); },
    );
  };
  useEffect(() => {
    if (open) select('github');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const provider = CLONE_PROVIDERS.find((p) => p.id === tab) ?? null;
  const connect = async () => {
    // The token goes straight from the field to the keychain command; the page keeps no copy.
    const token = tokenField.current?.value.trim() ?? '';
    if (!token || connecting || !provider) return;
    const g = generation.current;
    setConnecting(true);
    setError(null);
    try {
      await api.providerConnect(host, token);
      if (tokenField.current) tokenField.current.value = '';
      setHasToken(false);
      if (g !== generation.current) return;
      setConnection('connected');
      setNote(null);
      void listRepos(provider.id, host, g);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setConnecting(false);
    }
  };
  const disconnect = async () => {
    await api.providerDisconnect(host).catch(() => undefined);
    setNote(null);
    setRepos(null);
    setSelected(null);
    setConnection('disconnected');
  };
  const changeUrl = (v: string) => {
    setUrl(v);
    if (v.trim()) setFolder(folderFromUrl(v));
  };
  const browse = async () => {
    const picked = await api.pickFolder({ title: translate('clone.destParent') }).catch(() => null);
    if (picked) setParent(picked);
  };
  const address = tab === 'url' ? url.trim() : selected?.cloneUrl ?? '';
  const dest = destinationOf(parent, folder);
  const ok = address !== '' && dest !== '' && !running;
  const submit = () => { if (ok) onClone(address, dest); };
  const shown = repos ? filterRepos(repos, search) : [];

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy || running}
      icon={<CloneIcon />}
      title={translate('clone.title')}
      onSubmit={submit}
      submitDisabled={!ok}
      testId="clone"
      actions={
        <>
          {running ? (
            <Button color="error" onClick={onCancel} disabled={!onCancel}>{translate('clone.cancel')}</Button>
          ) : (
            <Button onClick={onClose}>{translate('common.cancel')}</Button>
          )}
          <Button variant="contained" disabled={!ok} onClick={submit} startIcon={running ? <CircularProgress size={14} color="inherit" /> : undefined} data-testid="clone-submit">
            {translate(running ? 'clone.cloning' : 'clone.action')}
          </Button>
        </>
      }
    >
      <Tabs value={tab} onChange={(_e, v: CloneTab) => { if (!running) select(v); }} sx={{ mb: 2, minHeight: 36, '& .MuiTab-root': { minHeight: 36, textTransform: 'none' } }}>
        {CLONE_PROVIDERS.map((p) => <Tab key={p.id} value={p.id} label={translate(p.label)} data-testid={`clone-tab-${p.id}`} disabled={running} />)}
        <Tab value="url" label={translate('clone.provider.url')} data-testid="clone-tab-url" disabled={running} />
      </Tabs>
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {provider && note && connection !== 'connected' && <Alert severity="info" onClose={() => setNote(null)} sx={{ mb: 1.5 }}>{note}</Alert>}
      <Stack spacing={2}>
        {provider && connection === 'unknown' && <LinearProgress />}
        {provider && connection === 'disconnected' && (
          <Stack spacing={1.25} data-testid="clone-connect">
            <Typography variant="subtitle2" sx={{ fontWeight: 700 }}>{translate('clone.connectTitle', { provider: translate(provider.label) })}</Typography>
            <Typography variant="caption" color="text.secondary">{translate('clone.connectHint')}</Typography>
            <Box sx={{ display: 'flex', gap: 1 }}>
              <TextField size="small" label={translate('clone.host')} value={host} onChange={(e) => setHost(e.target.value)} sx={{ width: 200 }} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'clone-host' } }} />
              <TextField
                size="small"
                type="password"
                autoFocus
                autoComplete="off"
                label={translate('clone.token')}
                inputRef={tokenField}
                defaultValue=""
                onChange={(e) => setHasToken(e.target.value.trim() !== '')}
                onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); void connect(); } }}
                sx={{ flex: 1 }}
                slotProps={{ htmlInput: { 'data-testid': 'clone-token' } }}
              />
              <Button variant="contained" onClick={() => void connect()} disabled={connecting || !hasToken} startIcon={connecting ? <CircularProgress size={14} color="inherit" /> : undefined} data-testid="clone-connect-button">
                {translate('clone.connect')}
              </Button>
            </Box>
            <Link component="button" type="button" variant="caption" sx={{ alignSelf: 'flex-start' }} onClick={() => void api.openExternal(tokenPage(host, provider.tokenPath)).catch(() => undefined)}>
              {translate('clone.createToken')}
            </Link>
          </Stack>
        )}
        {provider && connection === 'connected' && (
          <Box>
            <Box sx={{ display: 'flex', gap: 1, alignItems: 'center', mb: 1 }}>
              <TextField size="small" fullWidth placeholder={translate('clone.searchRepos')} value={search} onChange={(e) => setSearch(e.target.value)} disabled={running} slotProps={{ htmlInput: { 'data-testid': 'clone-search' } }} />
              <Link component="button" type="button" variant="caption" onClick={() => void disconnect()} disabled={running} sx={{ whiteSpace: 'nowrap', flexShrink: 0 }}>{translate('clone.disconnect')}</Link>
            </Box>
            {repos === null ? (
              <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, py: 2 }}><CircularProgress size={16} /><Typography variant="body2" color="text.secondary">{translate('clone.loadingRepos')}</Typography></Box>
            ) : shown.length === 0 ? (
              <Typography variant="body2" color="text.secondary" sx={{ py: 2 }}>{translate('clone.noRepos')}</Typography>
            ) : (
              <Box sx={{ maxHeight: 260, overflowY: 'auto', border: 1, borderColor: 'divider', borderRadius: 1 }} role="listbox">
                {shown.map((r) => {
                  const isSel = selected?.fullName === r.fullName;
                  const pick = () => { if (!running) { setSelected(r); setFolder(r.name); } };
                  return (
                    <Box
                      key={r.fullName}
                      role="option"
                      aria-selected={isSel}
                      tabIndex={0}
                      onClick={pick}
                      onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); e.stopPropagation(); pick(); } }}
                      sx={{ px: 1.5, py: 1, cursor: 'pointer', borderLeft: 3, borderColor: isSel ? 'primary.main' : 'transparent', bgcolor: isSel ? 'action.selected' : undefined, '&:hover': { bgcolor: 'action.hover' } }}
                      data-testid="clone-repo"
                    >
                      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
                        <Typography variant="body2" sx={{ fontWeight: 700 }} noWrap>{r.fullName}</Typography>
                        {r.private && <Chip size="small" label={`🔒 ${translate('clone.private')}`} />}
                      </Box>
                      {r.description && <Typography variant="caption" color="text.secondary" noWrap component="div">{r.description}</Typography>}
                    </Box>
                  );
                })}
              </Box>
            )}
          </Box>
        )}
        {tab === 'url' && (
          <Box>
            <Typography variant="caption" color="text.secondary" component="div" sx={{ mb: 1 }}>{translate('clone.pasteUrlHint')}</Typography>
            <TextField size="small" fullWidth autoFocus label={translate('clone.url')} placeholder="https://github.com/owner/repo.git" value={url} disabled={running} onChange={(e) => changeUrl(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'clone-url' } }} />
          </Box>
        )}
        <Box sx={{ display: 'flex', gap: 1 }}>
          <TextField size="small" fullWidth label={translate('clone.destParent')} placeholder="~/dev" value={parent} disabled={running} onChange={(e) => setParent(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'clone-parent' } }} />
          <Button variant="outlined" onClick={() => void browse()} disabled={running} startIcon={<FolderIcon />} sx={{ flexShrink: 0 }}>{translate('clone.browse')}</Button>
        </Box>
        <TextField size="small" label={translate('clone.folderName')} value={folder} disabled={running} onChange={(e) => setFolder(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'clone-folder' } }} />
        {parent.trim() && folder.trim() && (
          <Typography variant="caption" color="text.secondary" sx={{ fontFamily: MONO }} data-testid="clone-dest">
            {translate('clone.installTo')}: {dest}
          </Typography>
        )}
        {progress && (
          <Box>
            <LinearProgress variant={progress.percent === null ? 'indeterminate' : 'determinate'} value={progress.percent ?? 0} sx={{ height: 4, borderRadius: 2 }} />
            <Typography variant="caption" color="text.secondary" data-testid="clone-phase">
              {progress.phase}{progress.percent !== null ? ` ${progress.percent}%` : ''}
            </Typography>
          </Box>
        )}
      </Stack>
    </DialogFrame>
  );
}
