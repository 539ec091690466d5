// Remotes of the repository (add, change address, rename, prune, remove) and the SSH key its fetch
// and push use.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import IconButton from '@mui/material/IconButton';
import LinearProgress from '@mui/material/LinearProgress';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useState } from 'react';
import { errorMessage } from '../../api/errors';
import * as api from '../../api/operations';
import type { Remote, SshKey } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { PlusIcon } from '../../ui/icons';
import { remoteEditValue, SSH_DEFAULT, sshOptions } from './rules';
import { useAdminList, type ToastFn } from './useAdminList';

export interface RemotesDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
  onToast: ToastFn;
}

function SshSection({ open, path, onToast }: { open: boolean; path: string; onToast: ToastFn }) {
  const [keys, setKeys] = useState<SshKey[]>([]);
  const [current, setCurrent] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    let live = true;
    Promise.all([api.sshKeys(), api.transportSshGet(path)]).then(
      ([k, c]) => { if (live) { setKeys(k); setCurrent(c); } },
      () => { if (live) { setKeys([]); setCurrent(null); } },
    );
    return () => { live = false; };
  }, [open, path]);
  const choose = async (value: string | null) => {
    setBusy(true);
    try {
      await api.transportSshSet(path, value);
      setCurrent(value);
      const listed = keys.find((k) => k.path === value);
      onToast('success', value === null ? translate('ssh.cleared') : translate('ssh.pinned', { key: listed?.name ?? value }));
    } catch (e) {
      onToast('error', errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const browse = async () => {
    const picked = await api.pickSshKey().catch(() => null);
    if (picked) await choose(picked);
  };
  const options = sshOptions(keys, current);
  return (
    <Box sx={{ p: 1.5, mb: 2, border: 1, borderColor: 'divider', borderRadius: 1 }} data-testid="ssh-section">
      <Typography variant="subtitle2" sx={{ fontWeight: 700 }}>{translate('ssh.title')}</Typography>
      <Typography variant="caption" color="text.secondary" component="div" sx={{ mb: 1 }}>{translate('ssh.help')}</Typography>
      <Box sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
        <TextField select size="small" sx={{ flex: 1 }} value={current ?? SSH_DEFAULT} disabled={busy} onChange={(e) => void choose(e.target.value === SSH_DEFAULT ? null : e.target.value)} slotProps={{ htmlInput: { 'data-testid': 'ssh-select' } }}>
          {options.map((o) => (
            <MenuItem key={o.value} value={o.value}>
              {o.value === SSH_DEFAULT ? translate('ssh.default') : (
                <Box sx={{ display: 'flex', gap: 1, minWidth: 0 }}>
                  <span>{o.label}</span>
                  {o.detail && <Typography component="span" variant="caption" color="text.secondary" noWrap sx={{ fontFamily: MONO }}>{o.detail}</Typography>}
                </Box>
              )}
            </MenuItem>
          ))}
        </TextField>
        {busy && <CircularProgress size={16} />}
        <Button size="small" variant="outlined" disabled={busy} onClick={() => void browse()}>{translate('ssh.browse')}</Button>
      </Box>
      {keys.length === 0 && !current && <Typography variant="caption" color="text.secondary" component="div" sx={{ mt: 0.75 }}>{translate('ssh.none')}</Typography>}
    </Box>
  );
}

export default function RemotesDialog({ open, path, onClose, onToast }: RemotesDialogProps) {
  const { data, error, setError, busy, run } = useAdminList(open, useCallback(() => api.remotes(path), [path]));
  const confirm = useConfirm();
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [edit, setEdit] = useState<{ remote: string; kind: 'url' | 'name'; value: string } | null>(null);
  const [menu, setMenu] = useState<{ el: HTMLElement; remote: Remote } | null>(null);
  useEffect(() => {
    if (!open) return;
    setAdding(false);
    setName('');
    setUrl('');
    setEdit(null);
  }, [open]);
  const canAdd = name.trim() !== '' && url.trim() !== '' && busy === null;
  const add = async () => {
    if (!canAdd) return;
    await run('+', () => api.remoteAdd(path, name.trim(), url.trim()), () => onToast('success', translate('remotes.added')));
    setAdding(false);
    setName('');
    setUrl('');
  };
  const saveEdit = async (r: Remote) => {
    if (!edit) return;
    const value = remoteEditValue(edit.value, edit.kind === 'name' ? r.name : r.fetchUrl);
    if (value === null) return;
    const ok = edit.kind === 'url'
      ? await run(r.name, () => api.remoteSetUrl(path, r.name, value), () => onToast('success', translate('remotes.urlUpdated')))
      : await run(r.name, () => api.remoteRename(path, r.name, value), () => onToast('success', translate('remotes.renamed')));
    if (ok) setEdit(null);
  };
  const act = async (what: 'url' | 'name' | 'prune' | 'remove', r: Remote) => {
    setMenu(null);
    if (what === 'url') setEdit({ remote: r.name, kind: 'url', value: r.fetchUrl });
    else if (what === 'name') setEdit({ remote: r.name, kind: 'name', value: r.name });
    else if (what === 'prune') await run(r.name, () => api.remotePrune(path, r.name), () => onToast('success', translate('remotes.pruned')));
    else if (await confirm({ title: translate('remotes.removeTitle'), message: translate('remotes.removeBody', { name: r.name }), confirmLabel: translate('remotes.remove') })) {
      await run(r.name, () => api.remoteRemove(path, r.name), () => onToast('success', translate('remotes.removed')));
    }
  };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy !== null}
      title={translate('remotes.title')}
      subtitle={translate('remotes.subtitle')}
      onSubmit={adding ? () => void add() : undefined}
      submitDisabled={!canAdd}
      testId="remotes"
      headerActions={<Button size="small" startIcon={<PlusIcon />} onClick={() => setAdding(!adding)} disabled={busy !== null} data-testid="remotes-add">{translate('remotes.add')}</Button>}
    >
      <SshSection open={open} path={path} onToast={onToast} />
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {adding && (
        <Stack spacing={1.5} sx={{ p: 2, mb: 2, border: 1, borderColor: 'divider', borderRadius: 1 }}>
          <Typography variant="subtitle2">{translate('remotes.addTitle')}</Typography>
          <Box sx={{ display: 'flex', gap: 1 }}>
            <TextField size="small" autoFocus label={translate('remotes.name')} value={name} onChange={(e) => setName(e.target.value)} sx={{ width: 160 }} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'remote-name', style: { fontFamily: MONO } } }} />
            <TextField size="small" label={translate('remotes.url')} value={url} onChange={(e) => setUrl(e.target.value)} sx={{ flex: 1 }} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'remote-url' } }} />
            <Button variant="contained" disabled={!canAdd} onClick={() => void add()} startIcon={busy === '+' ? <CircularProgress size={14} /> : undefined} data-testid="remote-create">{translate('remotes.create')}</Button>
          </Box>
        </Stack>
      )}
      {!data && !error && <LinearProgress sx={{ my: 2 }} />}
      {data && data.length === 0 && <Typography variant="body2" color="text.secondary">{translate('remotes.empty')}</Typography>}
      {data && data.length > 0 && (
        <Box sx={{ maxHeight: '60vh', overflowY: 'auto' }}>
          {data.map((r, i) => (
            <Box key={r.name} sx={{ py: 1, borderTop: i ? 1 : 0, borderColor: 'divider' }} data-testid="remote-row">
              <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
                <Typography variant="body2" sx={{ fontWeight: 700, fontFamily: MONO }}>{r.name}</Typography>
                {busy === r.name && <CircularProgress size={14} />}
                <Box sx={{ flex: 1 }} />
                <IconButton size="small" aria-label={translate('remotes.actionsFor', { name: r.name })} disabled={busy !== null} onClick={(e) => setMenu({ el: e.currentTarget, remote: r })}>⋯</IconButton>
              </Box>
              <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, minWidth: 0 }}>
                <Chip size="small" variant="outlined" label={translate('remotes.fetch')} />
                <Typography variant="caption" noWrap sx={{ fontFamily: MONO }} data-testid="remote-fetch-url">{r.fetchUrl}</Typography>
              </Box>
              {r.pushUrl !== r.fetchUrl && (
                <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mt: 0.5, minWidth: 0 }}>
                  <Chip size="small" variant="outlined" label={translate('remotes.push')} />
                  <Typography variant="caption" noWrap sx={{ fontFamily: MONO }}>{r.pushUrl}</Typography>
                </Box>
              )}
              {edit && edit.remote === r.name && (
                <Box sx={{ display: 'flex', gap: 1, mt: 1 }}>
                  <TextField
                    size="small"
                    autoFocus
                    fullWidth
                    label={translate(edit.kind === 'url' ? 'remotes.url' : 'remotes.name')}
                    value={edit.value}
                    onChange={(e) => setEdit({ ...edit, value: e.target.value })}
                    onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); void saveEdit(r); } }}
                    slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'remote-edit', style: { fontFamily: MONO } } }}
                  />
                  <Button variant="contained" disabled={busy !== null} onClick={() => void saveEdit(r)}>{translate('remotes.save')}</Button>
                  <Button onClick={() => setEdit(null)}>{translate('common.cancel')}</Button>
                </Box>
              )}
            </Box>
          ))}
        </Box>
      )}
      <Menu open={menu !== null} anchorEl={menu?.el} onClose={() => setMenu(null)}>
        <MenuItem onClick={() => menu && void act('url', menu.remote)}>{translate('remotes.changeUrl')}</MenuItem>
        <MenuItem onClick={() => menu && void act('name', menu.remote)}>{translate('remotes.rename')}</MenuItem>
        <MenuItem onClick={() => menu && void act('prune', menu.remote)}>{translate('remotes.prune')}</MenuItem>
        <MenuItem sx={{ color: 'error.main' }} onClick={() => menu && void act('remove', menu.remote)}>{translate('remotes.remove')}</MenuItem>
      </Menu>
    </DialogFrame>
  );
}
