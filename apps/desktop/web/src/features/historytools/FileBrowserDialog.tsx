// The repository's tree at a revision: folders to walk through and files to read, without a checkout.
import Box from '@mui/material/Box';
import CircularProgress from '@mui/material/CircularProgress';
import Link from '@mui/material/Link';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { Fragment, useEffect, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { FileBlob, TreeEntry } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { ChangesIcon, FolderIcon } from '../../ui/icons';
import { activateOnEnter } from '../../ui/rowKeys';
import { VirtualRows } from '../../ui/VirtualRows';
import { blobLines, crumbs, folderOf, formatSize } from './rules';

export interface FileBrowserDialogProps {
  open: boolean;
  path: string;
  refs: string[];
  defaultRev: string;
  initialFile?: string | null;
  onClose: () => void;
}

/** Files longer than this are drawn through the row window. */
export const PLAIN_LINES = 400;
const LINE_H = 18;

export function FileBrowserDialog({ open, path, refs, defaultRev, initialFile, onClose }: FileBrowserDialogProps) {
  const [rev, setRev] = useState(defaultRev);
  const [folder, setFolder] = useState('');
  const [entries, setEntries] = useState<TreeEntry[] | null>(null);
  const [blob, setBlob] = useState<FileBlob | null>(null);
  const [reading, setReading] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // answers of a folder or file that is no longer the one asked for are dropped
  const listSeq = useRef(0);
  const readSeq = useRef(0);

  const list = (r: string, dir: string) => {
    const mine = ++listSeq.current;
    readSeq.current++;
    setFolder(dir);
    setError(null);
    setBlob(null);
    setReading(null);
    setEntries(null);
    api.listTree(path, r, dir).then(
      (e) => { if (mine === listSeq.current) setEntries(e); },
      (e) => { if (mine === listSeq.current) { setEntries([]); setError(errorMessage(e)); } },
    );
  };

  const read = (r: string, file: string) => {
    const mine = ++readSeq.current;
    setError(null);
    setBlob(null);
    setReading(file);
    api.readBlob(path, r, file).then(
      (b) => { if (mine === readSeq.current) { setBlob(b); setReading(null); } },
      (e) => { if (mine === readSeq.current) { setReading(null); setError(errorMessage(e)); } },
    );
  };

  useEffect(() => {
    if (!open) return;
    setRev(defaultRev);
    if (initialFile) {
      // the folder and the file are asked together, so the file shows at once
      list(defaultRev, folderOf(initialFile));
      read(defaultRev, initialFile);
    } else list(defaultRev, '');
  }, [open, path, defaultRev, initialFile]); // eslint-disable-line react-hooks/exhaustive-deps

  const choose = (e: TreeEntry) => {
    if (e.kind === 'tree') list(rev, e.path);
    else if (e.kind === 'blob') read(rev, e.path);
  };

  const shownFile = blob?.path ?? reading;
  const parts = crumbs(folder);

  const breadcrumb = (
    <Box data-testid="files-crumbs" sx={{ display: 'flex', alignItems: 'center', flexWrap: 'wrap', gap: 0.5, fontFamily: MONO, fontSize: 13, mb: 1 }}>
      {parts.length === 0 && !shownFile ? (
        <span>{translate('files.root')}</span>
      ) : (
        <Link component="button" type="button" underline="hover" onClick={() => list(rev, '')}>{translate('files.root')}</Link>
      )}
      {parts.map((c, i) => (
        <Fragment key={c.path}>
          <Box component="span" sx={{ color: 'text.disabled' }}>/</Box>
          {i === parts.length - 1 && !shownFile ? (
            <span>{c.name}</span>
          ) : (
            <Link component="button" type="button" underline="hover" onClick={() => list(rev, c.path)} sx={{ fontFamily: MONO }}>{c.name}</Link>
          )}
        </Fragment>
      ))}
      {shownFile && (
        <>
          <Box component="span" sx={{ color: 'text.disabled' }}>/</Box>
          <Box component="span" sx={{ fontWeight: 700 }}>{shownFile.slice(shownFile.lastIndexOf('/') + 1)}</Box>
        </>
      )}
    </Box>
  );

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="lg"
      scroll
      testId="files-dialog"
      icon={<FolderIcon />}
      title={translate('files.title')}
      subtitle={translate('files.subtitle')}
      headerActions={
        <TextField
          select
          size="small"
          value={refs.includes(rev) ? rev : ''}
          onChange={(e) => {
            setRev(e.target.value);
            list(e.target.value, '');
          }}
          sx={{ minWidth: 180, '& .MuiSelect-select': { fontFamily: MONO, fontSize: 13 } }}
          slotProps={{ htmlInput: { 'data-testid': 'files-rev' } }}
        >
          {refs.map((r) => <MenuItem key={r} value={r} sx={{ fontFamily: MONO, fontSize: 13 }}>{r}</MenuItem>)}
        </TextField>
      }
    >
      {breadcrumb}
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1 }} />
      {shownFile ? (
        <Box sx={{ maxHeight: '58vh', overflow: 'auto', border: 1, borderColor: 'divider', borderRadius: 1 }} data-testid="files-blob">
          {blob ? <BlobBody blob={blob} /> : reading && <Box sx={{ p: 2 }}><CircularProgress size={18} /></Box>}
        </Box>
      ) : (
        <Box sx={{ maxHeight: '58vh', overflowY: 'auto', border: 1, borderColor: 'divider', borderRadius: 1 }} data-testid="files-list">
          {entries === null && <Box sx={{ p: 2 }}><CircularProgress size={18} /></Box>}
          {entries?.length === 0 && !error && <Typography color="text.secondary" sx={{ p: 2, fontSize: 13 }}>{translate('files.empty')}</Typography>}
          {entries?.map((e) => (
            <Box
              key={e.path}
              role="button"
              tabIndex={0}
              data-testid="files-entry"
              onClick={() => choose(e)}
              onKeyDown={activateOnEnter(() => choose(e))}
              sx={{
                display: 'flex', alignItems: 'center', gap: 1.25, px: 1.5, height: 34, borderBottom: 1, borderColor: 'divider',
                cursor: e.kind === 'submodule' ? 'default' : 'pointer', '&:last-of-type': { borderBottom: 0 }, '&:hover': { bgcolor: 'action.hover' },
                '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main', outlineOffset: -2 },
              }}
            >
              <Box sx={{ display: 'flex', fontSize: 18, color: e.kind === 'tree' ? 'primary.main' : 'text.secondary' }}>{e.kind === 'tree' ? <FolderIcon fontSize="inherit" /> : <ChangesIcon fontSize="inherit" />}</Box>
              <Typography noWrap sx={{ fontFamily: MONO, fontSize: 13, flex: 1, minWidth: 0 }}>
                {e.name}
                {e.kind === 'submodule' && <Box component="span" sx={{ ml: 1, fontFamily: 'inherit', fontSize: 11.5, color: 'text.secondary' }}>{translate('files.submodule')}</Box>}
              </Typography>
              <Typography sx={{ fontSize: 12, color: 'text.secondary', fontVariantNumeric: 'tabular-nums' }}>{formatSize(e.size)}</Typography>
            </Box>
          ))}
        </Box>
      )}
    </DialogFrame>
  );
}

function BlobBody({ blob }: { blob: FileBlob }) {
  if (blob.truncated) return <Typography color="text.secondary" sx={{ p: 2, fontSize: 13 }}>{translate('files.tooLarge', { size: formatSize(blob.size) })}</Typography>;
  if (blob.binary) return <Typography color="text.secondary" sx={{ p: 2, fontSize: 13 }}>{translate('files.binary', { size: formatSize(blob.size) })}</Typography>;
  const lines = blobLines(blob.text);
  const numW = `${String(lines.length).length + 3}ch`;
  const row = (text: string, i: number) => (
    <Box sx={{ display: 'flex', height: LINE_H, lineHeight: `${LINE_H}px`, fontFamily: MONO, fontSize: 12.5 }}>
      <Box component="span" sx={{ width: numW, flexShrink: 0, textAlign: 'right', pr: 1.5, color: 'text.disabled', userSelect: 'none' }}>{i + 1}</Box>
      <Box component="span" sx={{ whiteSpace: 'pre', pr: 2 }}>{text || ' '}</Box>
    </Box>
  );
  if (lines.length > PLAIN_LINES) {
    return (
      <Box sx={{ py: 0.5, minWidth: 'max-content' }}>
        <VirtualRows items={lines} rowH={LINE_H} threshold={PLAIN_LINES} wide keyOf={(_, i) => i} render={row} />
      </Box>
    );
  }
  return (
    <Box data-testid="files-table" sx={{ py: 0.5, minWidth: 'max-content' }}>
      {lines.map((l, i) => <Fragment key={i}>{row(l, i)}</Fragment>)}
    </Box>
  );
}

export default FileBrowserDialog;
