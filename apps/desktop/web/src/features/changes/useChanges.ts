// The root's side of the staging panel and the diff viewer: opening, navigating and reloading the
// preview, and the stage, unstage and discard handlers (files, hunks and lines), each followed by a
// status refresh and a fresh diff of the previewed file.
import { useCallback, useMemo, useRef, useState } from 'react';
import { useStableFns } from '../../ui/useStableFns';
import { useStableProps } from '../../ui/useStableProps';
import * as api from '../../api/operations';
import type { RecoveryPoint } from '../../api/records';
import { translate } from '../../i18n/i18n';
import type { Toast } from '../../ui/Toast';
import type { GitActions } from '../actions/useGitActions';
import type { RepoSession } from '../session/useRepoSession';
import type { DiffViewerHostProps } from './DiffViewerHost';
import type { DiffViewerProps } from './DiffViewer';
import type { Preview, PreviewStore } from './previewStore';
import { mapToHunks, stagedList, unstagedList } from './rules';
import type { StagingPanelProps } from './StagingPanel';

export const WHOLE_FILE_CONTEXT = 100000;

export type { Preview } from './previewStore';

interface Inputs {
  session: RepoSession;
  actions: GitActions;
  busy: boolean;
  setBusy: (b: boolean) => void;
  fail: (e: unknown) => void;
  setToast: (t: Toast | null) => void;
  /** the shown diff: read and set here, rendered by the viewer's host alone */
  previews: PreviewStore;
  pinned: boolean;
  onTogglePinned: () => void;
  onOpenConflict?: (path: string) => void;
  onTrust?: () => void;
  /** hooks that do not run because the repository is not trusted */
  hooksOff?: string[] | null;
}

export function useChanges({ session, actions, busy, setBusy, fail, setToast, previews, pinned, onTogglePinned, onOpenConflict, onTrust, hooksOff }: Inputs) {
  const files = session.overview?.status.files;
  const staged = useMemo(() => stagedList(files ?? []), [files]);
  const unstaged = useMemo(() => unstagedList(files ?? []), [files]);
  const [amend, setAmend] = useState(false);
  const remembered = useRef('');
  const loadNo = useRef(0);
  const setPreview = previews.set;

  const conflicted = useCallback((path: string) => !!session.conflict?.files.includes(path), [session.conflict]);

  /**
   * Loads a preview; only the newest load may store its answer or report a failure, and only while its
   * file is still the one shown (a branch change clears the preview meanwhile). Another file shows at
   * once with no diff (its frame and header), and its rows when the answer arrives; a failed load leaves
   * what was shown before.
   */
  const load = useCallback(
    async (file: string, isStaged: boolean, expanded: boolean) => {
      const p = session.repoPath;
      if (!p) return;
      const no = ++loadNo.current;
      const before = previews.get();
      const another = !before || before.file !== file || before.staged !== isStaged;
      if (another) setPreview({ file, staged: isStaged, diff: null, expanded });
      const asked = () => {
        const now = previews.get();
        return no === loadNo.current && !!now && now.file === file && now.staged === isStaged;
      };
      try {
        const diff = await api.fileDiff(p, file, isStaged, expanded ? WHOLE_FILE_CONTEXT : null);
        if (asked()) setPreview({ file, staged: isStaged, diff, expanded });
      } catch (e) {
        if (!asked()) return;
        if (previews.get()?.diff === null) setPreview(another && before?.diff ? before : null);
        fail(e);
      }
    },
    [fail, session.repoPath, previews, setPreview],
  );

  const openDiff = useCallback(
    (path: string, isStaged: boolean) => {
      if (conflicted(path) && onOpenConflict) onOpenConflict(path);
      else void load(path, isStaged, false);
    },
    [conflicted, load, onOpenConflict],
  );

  const close = useCallback(() => {
    loadNo.current++;
    setPreview(null);
  }, [setPreview]);

  /** Runs a change with busy set, then the status and the previewed file afresh, then the toast. */
  const runOnPreview = useCallback(
    async (text: string, run: (path: string) => Promise<RecoveryPoint | RecoveryPoint[] | null | void>) => {
      const p = session.repoPath;
      const shown = previews.get();
      if (!p || !shown) return;
      setBusy(true);
      try {
        const result = await run(p);
        for (const point of Array.isArray(result) ? result : result ? [result] : []) if (point.undoable) await actions.pushUndo(point);
        await session.refreshStatusSafe(p);
        const diff = await api.fileDiff(p, shown.file, shown.staged, shown.expanded ? WHOLE_FILE_CONTEXT : null);
        const now = previews.get();
        if (now && now.file === shown.file && now.staged === shown.staged) {
          // fresher than a load of this file still on its way (one chosen just before the change)
          loadNo.current++;
          if (diff.hunks.length === 0 && !diff.binary) setPreview(null);
          else setPreview({ ...shown, diff });
        }
        setToast({ severity: 'success', text, undo: Array.isArray(result) ? result.some((r) => r.undoable) : !!result?.undoable });
      } catch (e) {
        fail(e);
        await session.refreshStatusSafe(p);
      } finally {
        setBusy(false);
      }
    },
    [actions, fail, session, setBusy, previews, setPreview, setToast],
  );

  /**
   * Lines of the shown hunk go to the back end by its own three-line hunks. In the whole-file view the
   * shown indexes describe another diff, so the lines are looked up there by number first.
   */
  const linesToBackend = useCallback(async (p: string, shown: Preview, hunkIndex: number, selected: number[], stagedSide: boolean) => {
    if (!shown.expanded) return [{ hunkIndex, selected }];
    const backend = await api.fileDiff(p, shown.file, stagedSide, null);
    const mapped = mapToHunks(shown.diff?.hunks[hunkIndex]?.lines ?? [], selected, backend);
    if (!mapped) throw new Error(translate('diff.loadFailed'));
    return mapped;
  }, []);

  /** The viewer's props for the shown diff: made by its host when the diff or these inputs change. */
  const viewerProps = (preview: Preview): Omit<DiffViewerProps, 'diff' | 'path'> => ({
    staged: preview.staged,
    busy,
    expanded: preview.expanded,
    fileList: (preview.staged ? staged : unstaged).map((f) => f.path),
    fileIndex: (preview.staged ? staged : unstaged).findIndex((f) => f.path === preview.file),
    onNavigateFile: (step: number) => navigateFile(step),
    onToggleExpand: () => void load(preview.file, preview.staged, !preview.expanded),
    onLoadFullContext: () => api.fileDiff(session.repoPath!, preview.file, preview.staged, WHOLE_FILE_CONTEXT),
    onApplyFile: (path: string, isStaged: boolean) =>
      void runOnPreview(translate(isStaged ? 'toast.unstaged' : 'toast.staged'), async (p) => {
        await (isStaged ? api.unstageFiles(p, [path]) : api.stageFiles(p, [path]));
      }),
    onApply: (hunkIndex: number, selected: number[], isStaged: boolean) =>
      void runOnPreview(translate(isStaged ? 'toast.unstaged' : 'toast.staged'), async (p) => {
        for (const part of await linesToBackend(p, preview, hunkIndex, selected, isStaged)) await api.stageLines(p, preview.file, part.hunkIndex, part.selected, isStaged);
      }),
    onDiscard: (hunkIndex: number, selected: number[]) =>
      void runOnPreview(translate('toast.discarded'), async (p) => {
        const points: RecoveryPoint[] = [];
        for (const part of await linesToBackend(p, preview, hunkIndex, selected, false)) points.push(await api.discardLines(p, preview.file, part.hunkIndex, part.selected));
        return points;
      }),
    onClose: close,
  });

  /** The previous (-1) or next (1) file of the shown diff's list; nothing while no diff is shown. */
  const navigateFile = (step: number) => {
    const preview = previews.get();
    if (!preview) return;
    const list = (preview.staged ? staged : unstaged).map((f) => f.path);
    const next = list[list.indexOf(preview.file) + step];
    if (next === undefined) return;
    if (conflicted(next) && onOpenConflict) onOpenConflict(next);
    else void load(next, preview.staged, preview.expanded);
  };
  const stable = useStableFns({ viewerProps, navigateFile });
  // the host draws again for these inputs or a new diff, not for every render of the root
  const viewerHost: DiffViewerHostProps = useMemo(() => ({ previews, busy, staged, unstaged, viewerProps: stable.viewerProps }), [previews, busy, staged, unstaged, stable]);

  const draftBlank = session.draftMessage.trim() === '';
  const canAmend = !!session.overview?.commits?.length && !busy;
  const newestMessage = (session.overview?.commits?.[0]?.message ?? session.overview?.commits?.[0]?.summary ?? '').trim();

  const panel: StagingPanelProps = {
    busy,
    staged,
    unstaged,
    draftMessage: session.draftMessage,
    canCommit: !busy && (amend || staged.length > 0),
    onStage: (paths) => void actions.act(translate('toast.staged'), async (p) => { await api.stageFiles(p, paths); }, { scope: 'status' }),
    onUnstage: (paths) => void actions.act(translate('toast.unstaged'), async (p) => { await api.unstageFiles(p, paths); }, { scope: 'status' }),
    onDiscard: (paths) => void actions.act(translate('toast.discarded'), (p) => api.discardFiles(p, paths), { scope: 'status' }),
    onStash: () => void actions.stashAll(),
    onDiscardAll: () => void actions.discardAll(),
    onIgnore: (path) => {
      const p = session.repoPath;
      if (!p) return;
      api.gitignoreAdd(p, path).then(
        (added) => {
          setToast({ severity: 'success', text: translate(added ? 'gitignore.ignored' : 'gitignore.alreadyIgnored', { path }) });
          void session.refreshStatusSafe(p);
        },
        fail,
      );
    },
    onOpenDiff: openDiff,
    onCommit: (message) => {
      const wasAmend = amend;
      void actions.act(translate(wasAmend ? 'toast.amended' : 'toast.committed'), async (p) => {
        const point = await (wasAmend ? api.amend(p, message) : api.commit(p, message));
        session.setDraftMessage('');
        setAmend(false);
        return point;
      });
    },
    onDraftChange: session.setDraftMessage,
    onGenerateMessage: () => void actions.generateDraft(),
    onCancelGenerate: () => actions.cancelDraft(),
    genMsgBusy: actions.genMsgBusy,
    hooksOff: hooksOff ?? null,
    onTrust: onTrust ?? (() => undefined),
    amend,
    canAmend,
    onToggleAmend: () => {
      if (!amend) {
        remembered.current = session.draftMessage;
        if (draftBlank && newestMessage) session.setDraftMessage(newestMessage);
      } else if (session.draftMessage.trim() === newestMessage) session.setDraftMessage(remembered.current);
      setAmend(!amend);
    },
    pinned,
    onTogglePinned,
  };

  // the staging panel is memoised: an answer it does not show leaves it as it is
  return { panel: useStableProps(panel), viewerHost, navigateFile: stable.navigateFile, openDiff, close, staged, unstaged };
}
