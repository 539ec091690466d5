// The tag manager: list, create, push, copy and delete tags.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import * as api from '../../api/operations';
import { copyText, errorMessage } from '../../api/errors';
import type { Tag } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import type { Severity } from '../../ui/Toast';

export interface TagsDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
  onToast: (severity: Severity, text: string) => void;
  onChanged: () => void;
}

const CREATING = '+';

export function TagsDialog({ open, path, onClose, onToast, onChanged }: TagsDialogProps) {
  const confirm = useConfirm();
  const [list, setList] = useState<Tag[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busyKey, setBusyKey] = useState<string | null>(null);
  const [form, setForm] = useState(false);
  const [name, setName] = useState('');
  const [target, setTarget] = useState('HEAD');
  const [message, setMessage] = useState('');
  const [menu, setMenu] = useState<{ el: HTMLElement; tag: string } | null>(null);

  const resetForm = () => {
    setForm(false);
    setName('');
    setTarget('HEAD');
    setMessage('');
  };
  const reload = () => api.tags(path).then(setList, (e) => setError(errorMessage(e)));

  useEffect(() => {
    if (!open) return;
    resetForm();
    setList(null);
    setError(null);
    void reload();
  }, [open, path]); // eslint-disable-line react-hooks/exhaustive-deps

  const run = async (key: string, work: () => Promise<unknown>, toast: string, changed: boolean) => {
    setBusyKey(key);
    setError(null);
    try {
      await work();
      await reload();
      if (changed) onChanged();
      onToast('success', toast);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusyKey(null);
    }
  };

  const canCreate = name.trim() !== '' && busyKey === null;
  const create = async () => {
    if (!canCreate) return;
    const n = name.trim();
    await run(CREATING, () => api.createTag(path, n, target.trim() || 'HEAD', message.trim()), translate('tag.created', { name: n }), true);
    resetForm();
  };
  const remove = async (tag: string) => {
    const yes = await confirm({ title: translate('tags.deleteTitle'), message: translate('tags.deleteConfirm', { name: tag }) });
    if (yes) await run(tag, () => api.deleteTag(path, tag), translate('tags.deleted', { name: tag }), true);
  };

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busyKey !== null}
      scroll
      testId="tags-dialog"
      title={translate('tags.title')}
      subtitle={translate('tags.subtitle')}
      onSubmit={form ? () => void create() : undefined}
      submitDisabled={!canCreate}
      headerActions={
        <Button size="small" variant={form ? 'contained' : 'outlined'} disabled={busyKey !== null} onClick={() => (form ? resetForm() : setForm(true))} data-testid="tags-new">
          {translate('tags.new')}
        </Button>
      }
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {form && (
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1.25, p: 1.5, mb: 1.5, border: 1, borderColor: 'divider', borderRadius: 1 }}>
          <Box sx={{ display: 'flex', gap: 1 }}>
            <TextField autoFocus size="small" label={translate('tag.name')} placeholder={translate('tags.namePlaceholder')} value={name} onChange={(e) => setName(e.target.value)} sx={{ flex: 2 }} slotProps={{ htmlInput: { 'data-testid': 'tag-name', style: { fontFamily: MONO } } }} />
            <TextField size="small" label={translate('tags.target')} value={target} onChange={(e) => setTarget(e.target.value)} sx={{ flex: 1 }} slotProps={{ htmlInput: { 'data-testid': 'tag-target', style: { fontFamily: MONO } } }} />
          </Box>
          <TextField size="small" multiline minRows={2} label={translate('tags.message')} helperText={translate('tags.messageHelp')} value={message} onChange={(e) => setMessage(e.target.value)} slotProps={{ htmlInput: { 'data-testid': 'tag-message' } }} />
          <Box sx={{ display: 'flex', justifyContent: 'flex-end' }}>
            <Button variant="contained" disabled={!canCreate} onClick={() => void create()} data-testid="tag-create">
              {busyKey === CREATING ? <CircularProgress size={16} color="inherit" /> : translate('tags.create')}
            </Button>
          </Box>
        </Box>
      )}
      <Box sx={{ maxHeight: '60vh', overflowY: 'auto' }}>
        {list === null ? (
          !error && <Box sx={{ display: 'flex', justifyContent: 'center', py: 3 }}><CircularProgress size={22} /></Box>
        ) : list.length === 0 ? (
          <Typography color="text.secondary" sx={{ py: 2, textAlign: 'center' }}>{translate('tags.empty')}</Typography>
        ) : (
          list.map((t) => (
            <Box key={t.name} data-testid="tag-row" sx={{ display: 'flex', alignItems: 'center', gap: 1.25, py: 1, borderBottom: 1, borderColor: 'divider' }}>
              <Box sx={{ flex: 1, minWidth: 0 }}>
                <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexWrap: 'wrap' }}>
                  <Typography sx={{ fontFamily: MONO, fontWeight: 700, fontSize: '0.86rem' }}>{t.name}</Typography>
                  <Chip size="small" color={t.annotated ? 'primary' : 'default'} variant="outlined" label={translate(t.annotated ? 'tags.annotated' : 'tags.lightweight')} />
                  <Chip size="small" label={t.target.slice(0, 8)} sx={{ fontFamily: MONO }} />
                </Box>
                {t.subject && <Typography variant="body2" noWrap>{t.subject}</Typography>}
                <Typography variant="caption" color="text.secondary">{[t.tagger, t.date ? formatRelativeTime(t.date) : ''].filter(Boolean).join(' · ')}</Typography>
              </Box>
              {busyKey === t.name ? (
                <CircularProgress size={18} />
              ) : (
                <IconButton size="small" aria-label={translate('tags.actionsFor', { name: t.name })} disabled={busyKey !== null} onClick={(e) => setMenu({ el: e.currentTarget, tag: t.name })}>⋯</IconButton>
              )}
            </Box>
          ))
        )}
      </Box>
      <Menu anchorEl={menu?.el} open={menu !== null} onClose={() => setMenu(null)}>
        <MenuItem onClick={() => { const tag = menu!.tag; setMenu(null); void run(tag, () => api.pushTag(path, tag), translate('tags.pushed', { name: tag }), false); }}>{translate('tags.push')}</MenuItem>
        <MenuItem onClick={() => { const tag = menu!.tag; setMenu(null); void copyText(tag).catch(() => false); onToast('success', translate('tags.copied')); }}>{translate('tags.copy')}</MenuItem>
        <MenuItem sx={{ color: 'error.main' }} onClick={() => { const tag = menu!.tag; setMenu(null); void remove(tag); }} data-testid="tag-delete">{translate('tags.delete')}</MenuItem>
      </Menu>
    </DialogFrame>
  );
}

export default TagsDialog;
