// The one component that owns the window: top bar, start page or workspace, dialogs and notices, the
// global keys and the error actions, wired to the repository session and the git actions.
import Box from '@mui/material/Box';
import CircularProgress from '@mui/material/CircularProgress';
import Fade from '@mui/material/Fade';
import LinearProgress from '@mui/material/LinearProgress';
import Snackbar from '@mui/material/Snackbar';
import SnackbarContent from '@mui/material/SnackbarContent';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ERROR_ACTION_EVENT, setAvailableErrorActions, type ErrorAction } from '../api/errors';
import { inDesktopShell } from '../api/ipc';
import * as api from '../api/operations';
import type { Commit, ForcePushReport, TrustInfo } from '../api/records';
import { ForcePushReview } from '../features/actions/ForcePushReview';
import { LocalChangesDialog } from '../features/actions/LocalChangesDialog';
import { NewBranchDialog } from '../features/actions/NewBranchDialog';
import { NewTagDialog } from '../features/actions/NewTagDialog';
import { UpdateNotifier } from '../features/updater/UpdateNotifier';
import { pickTrunk } from '../features/actions/rules';
import { useGitActions } from '../features/actions/useGitActions';
import { afterPaint } from '../features/session/afterPaint';
import { useRepoSession } from '../features/session/useRepoSession';
import { Workspace } from '../features/workspace/Workspace';
import { ConflictBanner } from '../features/conflict/ConflictBanner';
import { DiffViewerHost } from '../features/changes/DiffViewerHost';
import { createPreviewStore, PreviewContext } from '../features/changes/previewStore';
import { StagingPanel } from '../features/changes/StagingPanel';
import { useChanges } from '../features/changes/useChanges';
import type { CommitDetail } from '../features/commit/CommitDetailPanel';
import { CommitDetailHost } from '../features/commit/CommitDetailHost';
import { useCommitDetail } from '../features/commit/useCommitDetail';
import { buildCommands } from '../features/palette/buildCommands';
import { CommandPalette } from '../features/palette/CommandPalette';
import { ShortcutsDialog } from '../features/palette/ShortcutsDialog';
import { baseName } from './shared';
import { isMacPlatform } from './shortcuts';
import { COMPARE_EVENT, OpsHost, PICK_FILE_EVENT, RENAME_EVENT } from '../features/ops/OpsHost';
import { rebaseRangeFromHead } from '../features/ops/rules';
import { PullModeContext, PullRequestsView, usePullMode } from '../features/pulls/PullMode';
import { currentLocale, onLocaleChange, translate } from '../i18n/i18n';
import { PR_BASE_KEY, objectCodec, prBaseEntry, readCodec } from '../settings/keys';
import { removeRecent } from '../settings/recents';
import { denserDensity, loadSettings, looserDensity, saveRootSettings, type Settings } from '../settings/settings';
import { groundStyles, groundTones } from '../theme/ground';
import { useQuenlithTheme } from '../theme/ThemeProvider';
import { lazyDialog, lazyView } from '../ui/lazy';
import { createValueStore } from '../ui/valueStore';
import { ToastHost, useToast } from '../ui/Toast';
import { useBusyWatchdog } from '../ui/useBusyWatchdog';
import { BRANCH_CONTEXT_DIALOGS, REPO_DIALOGS, useDialogs } from '../ui/useDialogs';
import { OpsCentre } from '../ui/opsEntries';
import { globalShortcut, keyContext } from './keys';
import { TopBar } from './TopBar';
import { WelcomeScreen } from './WelcomeScreen';

const SettingsDialog = lazyDialog(() => import('../features/settings/SettingsDialog'));
const CloneWizard = lazyDialog(() => import('../features/clone/CloneWizard'));
const OnboardingDialog = lazyDialog(() => import('../features/onboarding/OnboardingDialog'));
const RemotesDialog = lazyDialog(() => import('../features/admin/RemotesDialog'));
const WorktreeDialog = lazyDialog(() => import('../features/admin/WorktreeDialog'));
const SubmoduleDialog = lazyDialog(() => import('../features/admin/SubmoduleDialog'));
const LfsDialog = lazyDialog(() => import('../features/admin/LfsDialog'));
const GitignoreDialog = lazyDialog(() => import('../features/admin/GitignoreDialog'));
const TrustDialog = lazyDialog(() => import('../features/admin/TrustDialog'));
const ConflictResolver = lazyView(() => import('../features/conflict/ConflictResolver'));

/** The error actions this window can run; the toast and banners offer no others. */
const RUNNABLE_ACTIONS: ErrorAction[] = ['pull', 'settings', 'forcePush', 'reviewAgain'];
/** Offered only while their target exists: the remotes dialog, pull-request mode. */
const REPO_ACTIONS: ErrorAction[] = ['addRemote'];
const FORGE_ACTIONS: ErrorAction[] = ['reconnect'];
const BUSY_BAR_DELAY_MS = 120;
const NO_COMMITS: readonly Commit[] = [];

function useLocaleRender() {
  const [locale, setLocale] = useState(currentLocale());
  useEffect(() => onLocaleChange(setLocale), []);
  useEffect(() => {
    // The right glyphs for Chinese text follow the page's language.
    document.documentElement.lang = locale === 'zh-Hans' ? 'zh-Hans' : 'en';
  }, [locale]);
  return locale;
}

function BusyBar({ busy }: { busy: boolean }) {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!busy) {
      setShown(false);
      return;
    }
    const t = setTimeout(() => setShown(true), BUSY_BAR_DELAY_MS);
    return () => clearTimeout(t);
  }, [busy]);
  return (
    <Box sx={{ height: 2, flexShrink: 0, position: 'relative', zIndex: 3 }} data-testid={shown ? 'busy' : 'idle'}>
      {shown && <LinearProgress sx={{ height: 2 }} />}
    </Box>
  );
}

export function AppRoot() {
  useLocaleRender();
  const { spec } = useQuenlithTheme();
  const ground = useMemo(() => groundStyles(groundTones(spec.mode, spec.bg, spec.paper)), [spec]);
  const { toast, setToast, rawOpen, setRawOpen, fail, notify } = useToast();
  const { busy, setBusy, busyRef, switchingTo, setSwitchingTo } = useBusyWatchdog(setToast);
  const [settings, setSettingsState] = useState<Settings>(() => loadSettings());
  const setSettings = useCallback((s: Settings) => setSettingsState(saveRootSettings(s)), []);
  const dialogs = useDialogs(settings.onboarded ? [] : ['onboarding']);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const [appVersion, setAppVersion] = useState('');
  useEffect(() => {
    api.appVersion().then(setAppVersion, () => undefined);
  }, []);
  const [newTagTarget, setNewTagTarget] = useState<string | null>(null);
  // the shown diff lives in its own store: an answer draws the viewer, not this root
  const [previews] = useState(createPreviewStore);
  // the commit detail shown over the history, in its own store for the same reason
  const [detailStore] = useState(() => createValueStore<CommitDetail | null>(null));
  const [palette, setPalette] = useState<{ open: boolean; query: string }>({ open: false, query: '' });
  const [resolving, setResolving] = useState<{ file: string | null } | null>(null);
  const [cloneProgress, setCloneProgress] = useState<{ phase: string; percent: number | null } | null>(null);
  const cloneHandle = useRef<api.CloneHandle | null>(null);


  const closeDetail = useRef<() => void>(() => undefined);
  const leaveBranchContext = useCallback(() => {
    previews.set(null);
    closeDetail.current();
    dialogs.closeDialogs([...BRANCH_CONTEXT_DIALOGS]);
  }, [dialogs, previews]);
  const onLeaveRepo = useCallback(() => {
    leaveBranchContext();
    setNewTagTarget(null);
    dialogs.closeDialogs([...REPO_DIALOGS]);
  }, [dialogs, leaveBranchContext]);
  const onRepoOpened = useCallback(() => undefined, []);

  // What the session reads of the covering views: `open` is read when an event arrives (a diff or a
  // commit's detail opens without drawing this root), and the stores tell when one closes.
  const sessionPreview = useMemo(
    () => ({
      get open() {
        return previews.get() !== null || detailStore.get() !== null;
      },
      diffRef: previews.target,
      setDiff: previews.set,
      subscribe: (changed: () => void) => {
        const stops = [previews.subscribe(changed), detailStore.subscribe(changed)];
        return () => stops.forEach((stop) => stop());
      },
    }),
    [previews, detailStore],
  );
  const session = useRepoSession({
    fail,
    busy: useMemo(() => ({ busyRef, setBusy }), [busyRef, setBusy]),
    settings,
    preview: sessionPreview,
    onLeaveRepo,
    onRepoOpened,
  });
  // The workspace's frame: built from the overview while an opening's graph is on its way (hidden under
  // the opening screen), so that the graph's answer only draws the rows and shows the window.
  const preparing = session.preparing;
  const frameSession = useMemo(
    () => (preparing ? { ...session, repoPath: preparing.path, overview: preparing.overview, graph: null } : session),
    [session, preparing],
  );
  const pulls = usePullMode(session.repoPath);
  // The open repository's trust information, for the trust dialog and the staging panel's hooks notice.
  const [trust, setTrust] = useState<TrustInfo | null>(null);
  const [trustBusy, setTrustBusy] = useState(false);
  const openTrustRef = useRef<() => Promise<void>>(async () => undefined);
  const { forgeRepo, prBaseForBranch } = pulls;
  useEffect(() => {
    setAvailableErrorActions([...RUNNABLE_ACTIONS, ...(session.repoPath ? REPO_ACTIONS : []), ...(forgeRepo ? FORGE_ACTIONS : [])]);
    return () => setAvailableErrorActions(null);
  }, [session.repoPath, forgeRepo]);
  const prBaseFor = useCallback(
    (branch: string) => {
      if (!session.repoPath) return null;
      // The base of the branch's open pull request, else the base last chosen for it in the creation form.
      const open = prBaseForBranch(branch);
      if (open) return open;
      const map = readCodec(PR_BASE_KEY, {}, objectCodec);
      const v = map[prBaseEntry(session.repoPath, branch)];
      return typeof v === 'string' ? v : null;
    },
    [session.repoPath, prBaseForBranch],
  );
  const actions = useGitActions({
    session,
    toast: { fail, setToast },
    busy: { setBusy, setCheckingOut: setSwitchingTo },
    resetForBranch: () => {
      leaveBranchContext();
      session.clearFocus();
    },
    prBaseFor,
  });
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const toastOf = useCallback((severity: 'success' | 'error', text: string) => setToast({ severity, text }), [setToast]);
  const commitDetail = useCommitDetail({ store: detailStore, repoPath: session.repoPath, commits: session.graph?.commits ?? [], forgeRepo, fail });
  closeDetail.current = commitDetail.close;
  const changes = useChanges({
    // the staging panel is part of the frame: its lists come from the same overview before and after
    session: frameSession,
    actions,
    busy,
    setBusy,
    fail,
    setToast,
    previews,
    pinned: settings.stagingPinned,
    onTogglePinned: () => setSettings({ ...settings, stagingPinned: !settings.stagingPinned }),
    onTrust: () => void openTrustRef.current(),
    hooksOff: trust && !trust.trusted && trust.hooks.length > 0 ? trust.hooks : null,
    // a conflicted file opens in the resolver instead of the diff viewer
    onOpenConflict: (file) => setResolving({ file }),
  });
  const changesRef = useRef(changes);
  changesRef.current = changes;
  // What the workspace hands to its memoised views keeps its identity; settings are read when called.
  const toggleDrawer = useCallback(() => setSettings({ ...settingsRef.current, drawerPinned: !settingsRef.current.drawerPinned }), [setSettings]);
  const setDensity = useCallback((graphDensity: Settings['graphDensity']) => setSettings({ ...settingsRef.current, graphDensity }), [setSettings]);
  const openNewBranch = useCallback(() => dialogs.openDialog('newBranch'), [dialogs]);
  const openAdmin = useCallback(
    (id: Parameters<typeof dialogs.openDialog>[0]) => {
      if (id === 'trust') void openTrustRef.current();
      else dialogs.openDialog(id);
    },
    [dialogs],
  );

  const openPicked = useCallback(async () => {
    try {
      const path = await api.pickFolder();
      if (path) await session.openRepo(path);
    } catch (e) {
      fail(e);
    }
  }, [fail, session]);

  useEffect(() => {
    setTrust(null);
    const path = session.repoPath;
    if (!path) return;
    let live = true;
    const cancel = afterPaint(() => {
      api.trustInfo(path).then((t) => { if (live) setTrust(t); }, () => undefined);
    });
    return () => { live = false; cancel(); };
  }, [session.repoPath]);
  const openTrust = useCallback(async () => {
    dialogs.openDialog('trust');
    if (!session.repoPath) return;
    try {
      setTrust(await api.trustInfo(session.repoPath));
    } catch (e) {
      fail(e);
    }
  }, [dialogs, fail, session.repoPath]);
  openTrustRef.current = openTrust;
  const setRepoTrust = useCallback(
    async (trusted: boolean) => {
      const path = session.repoPath;
      if (!path) return;
      setTrustBusy(true);
      try {
        await api.setTrust(path, trusted);
        setTrust(await api.trustInfo(path).catch(() => null));
        dialogs.closeDialog('trust');
        setToast({ severity: 'success', text: translate(trusted ? 'trust.granted' : 'trust.revoked') });
      } catch (e) {
        fail(e);
      } finally {
        setTrustBusy(false);
      }
    },
    [dialogs, fail, session.repoPath, setToast],
  );

  const startClone = useCallback(
    async (url: string, dest: string) => {
      setBusy(true);
      setCloneProgress({ phase: translate('clone.progress.starting'), percent: null });
      try {
        const handle = api.startClone(url, dest, (p) => setCloneProgress({ phase: p.phase, percent: p.percent }));
        cloneHandle.current = handle;
        const made = await handle.done;
        dialogs.closeDialog('clone');
        setBusy(false);
        await session.openRepo(made);
        setToast({ severity: 'success', text: translate('toast.cloned') });
      } catch (e) {
        const message = e instanceof Error ? e.message : String(e);
        if (/clone cancelled/i.test(message)) setToast({ severity: 'warning', text: translate('toast.cloneCancelled') });
        else fail(e);
      } finally {
        cloneHandle.current = null;
        setCloneProgress(null);
        setBusy(false);
      }
    },
    [dialogs, fail, session, setBusy, setToast],
  );

  // Escape closes the innermost open view; answers whether something closed.
  const closeChain = useCallback(() => {
    if (previews.get()) {
      changes.close();
      return true;
    }
    if (detailStore.get()) {
      commitDetail.close();
      return true;
    }
    if (pulls.prMode) {
      pulls.setPrMode(false);
      return true;
    }
    if (session.view.focus !== null) {
      session.clearFocus();
      return true;
    }
    return false;
  }, [previews, detailStore, session, changes, commitDetail, pulls]);

  const handlers = useMemo<Record<string, () => void>>(() => {
    const withRepo = (f: () => void) => () => {
      if (session.repoPath) f();
    };
    const a = () => actionsRef.current;
    return {
      palette: () => setPalette({ open: true, query: '' }),
      help: () => dialogs.openDialog('shortcuts'),
      prevFile: () => changesRef.current.navigateFile(-1),
      nextFile: () => changesRef.current.navigateFile(1),
      settings: () => dialogs.openDialog('settings'),
      openRepo: () => void openPicked(),
      clone: () => dialogs.openDialog('clone'),
      undo: () => void a().performUndo(),
      newBranch: withRepo(() => dialogs.openDialog('newBranch')),
      refresh: withRepo(() => void session.refreshSafe(session.repoPath!, session.viewRef.current)),
      toggleLeft: () => setSettings({ ...settings, drawerPinned: !settings.drawerPinned }),
      toggleRight: () => {
        // pinning the staging panel brings the history back from pull-request mode
        if (!settings.stagingPinned) pulls.setPrMode(false);
        setSettings({ ...settings, stagingPinned: !settings.stagingPinned });
      },
      fetch: withRepo(() => void a().doFetch()),
      pull: withRepo(() => void a().doPull()),
      push: withRepo(() => void a().doPush()),
      stageAll: withRepo(() => void a().stageAll()),
      commit: withRepo(() => void a().commitDraft()),
      denserRows: () => setSettings({ ...settings, graphDensity: denserDensity(settings.graphDensity) }),
      looserRows: () => setSettings({ ...settings, graphDensity: looserDensity(settings.graphDensity) }),
    };
  }, [dialogs, openPicked, session, setSettings, settings, pulls]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const hit = globalShortcut(e, keyContext(e.target, document));
      if (!hit || hit.leave) return;
      if (hit.id === 'exitFocus') {
        if (closeChain()) e.preventDefault();
        return;
      }
      const run = handlers[hit.id];
      // The file keys act only while a diff is shown; elsewhere they stay ordinary keys.
      if ((hit.id === 'prevFile' || hit.id === 'nextFile') && !previews.get()) return;
      // Browser defaults of these keys (reload, print, find) never apply inside the window.
      e.preventDefault();
      run?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [handlers, closeChain, previews]);

  useEffect(() => {
    const onAction = (e: Event) => {
      const action = (e as CustomEvent<ErrorAction>).detail;
      if (action === 'pull') void actionsRef.current.doPull();
      else if (action === 'settings') dialogs.openDialog('settings');
      else if (action === 'forcePush' || action === 'reviewAgain') void actionsRef.current.startForcePush();
      else if (action === 'addRemote') dialogs.openDialog('remotes');
      else if (action === 'reconnect') reconnectRef.current();
    };
    window.addEventListener(ERROR_ACTION_EVENT, onAction);
    return () => window.removeEventListener(ERROR_ACTION_EVENT, onAction);
  }, [dialogs]);

  const reconnectRef = useRef(pulls.reconnect);
  reconnectRef.current = pulls.reconnect;
  const removeFromRecents = (path: string) => session.setRecents(removeRecent(path));
  const mac = useMemo(() => isMacPlatform(), []);
  const commands = useMemo(
    () =>
      buildCommands(
        {
          repoPath: session.repoPath,
          graph: session.graph,
          overview: session.overview,
          forgeRepo,
          submoduleCount: session.submoduleCount,
          undoCount: session.undoStack.length,
          stagedPaths: actions.stagedPaths,
          unstagedPaths: actions.unstagedPaths,
          draftNotBlank: session.draftMessage.trim() !== '',
          conflict: session.conflict,
          recents: session.recents,
          hiddenBranches: session.view.hiddenBranches,
          hasRebaseRange: rebaseRangeFromHead(session.graph?.commits ?? [], session.overview?.commits[0]?.oid) !== null,
          mac,
        },
        {
          openRepo: () => void openPicked(),
          clone: () => dialogs.openDialog('clone'),
          settings: () => dialogs.openDialog('settings'),
          shortcuts: () => dialogs.openDialog('shortcuts'),
          initRepo: () => void session.initRepo(),
          checkUpdates: () => window.dispatchEvent(new CustomEvent('tarnvik:check-updates')),
          website: () => void api.openExternal(__TARNVIK_WEBSITE__).catch(fail),
          fetch: () => void actionsRef.current.doFetch(),
          pull: () => void actionsRef.current.doPull(),
          push: () => void actionsRef.current.doPush(),
          forcePush: () => void actionsRef.current.startForcePush(),
          newBranch: () => dialogs.openDialog('newBranch'),
          refresh: handlers.refresh,
          dialog: (id) => dialogs.openDialog(id as Parameters<typeof dialogs.openDialog>[0]),
          tagHead: (oid) => setNewTagTarget(oid),
          renameBranch: (name) => window.dispatchEvent(new CustomEvent(RENAME_EVENT, { detail: name })),
          undo: () => void actionsRef.current.performUndo(),
          reveal: () => session.repoPath && void api.revealRepo(session.repoPath).catch(fail),
          openTerminal: () => session.repoPath && void api.openTerminal(session.repoPath).catch(fail),
          findHistory: () => window.dispatchEvent(new CustomEvent('tarnvik:find-history')),
          blame: () => window.dispatchEvent(new CustomEvent(PICK_FILE_EVENT, { detail: 'blame' })),
          compare: (head) => {
            pulls.setPrMode(false);
            window.dispatchEvent(new CustomEvent(COMPARE_EVENT, { detail: head }));
          },
          fileHistory: () => window.dispatchEvent(new CustomEvent(PICK_FILE_EVENT, { detail: 'history' })),
          denser: handlers.denserRows,
          looser: handlers.looserRows,
          toggleLeft: handlers.toggleLeft,
          toggleRight: handlers.toggleRight,
          switchBranchPalette: (query) => setPalette({ open: true, query }),
          checkout: (name) => void actionsRef.current.doCheckout(name),
          stageAll: () => void actionsRef.current.stageAll(),
          unstageAll: () => void actionsRef.current.unstageAll(),
          commit: () => void actionsRef.current.commitDraft(),
          amend: () => void actionsRef.current.amendDraft(),
          aiDraft: () => void actionsRef.current.generateDraft(),
          stashAll: () => void actionsRef.current.stashAll(),
          discardAll: () => void actionsRef.current.discardAll(),
          abortConflict: () => void actionsRef.current.abortConflict(),
          resolveConflicts: (file) => setResolving({ file }),
          mergeInto: (source, target) => void actionsRef.current.mergeInto(source, target),
          deleteBranch: (name) => void actionsRef.current.askDeleteBranch(name),
          rebaseOnto: (branch, onto) => void actionsRef.current.rebaseBranchOnto(branch, onto),
          showHidden: () => session.setView((v) => ({ ...v, hiddenBranches: [] })),
          closeRepo: session.closeRepo,
          openRecent: (p) => void session.openRepo(p),
          openPrs: () => pulls.setPrMode(true),
          createPr: pulls.createPr,
        },
      ),
    [session, actions.stagedPaths, actions.unstagedPaths, mac, openPicked, dialogs, fail, handlers, forgeRepo, pulls.setPrMode, pulls.createPr],
  );
  const g = session.graph;
  const status = session.overview?.status;
  const changedCount = new Set(status?.files.map((f) => f.path) ?? []).size;
  const showWorkspace = session.repoPath !== null && session.overview !== null && g !== null;

  const branchSources = useMemo(() => {
    if (!g) return [];
    const names: string[] = [];
    for (const r of g.refs) {
      if (r.kind === 'local_branch') names.push(r.name.replace(/^refs\/heads\//, ''));
      else if (r.kind === 'remote_branch' && !r.symbolicTarget) names.push(r.name.replace(/^refs\/remotes\//, ''));
      else if (r.kind === 'tag') names.push(r.name.replace(/^refs\/tags\//, ''));
    }
    return names;
  }, [g]);
  const remoteNames = useMemo(
    () => [...new Set((g?.refs ?? []).filter((r) => r.kind === 'remote_branch').map((r) => r.name.replace(/^refs\/remotes\//, '').split('/')[0]))],
    [g],
  );
  const defaultSource = status?.branch || g?.defaultBranch || 'main';
  const trunk = useMemo(() => pickTrunk(branchSources, g?.baseBranch || g?.defaultBranch, remoteNames.length ? remoteNames : undefined), [branchSources, g, remoteNames]);

  // Each opening builds its own (keyed by its number); a failed one shows again what was open before.
  const frameKey = preparing ? preparing.seq : showWorkspace ? session.shownSeq : null;
  const revealed = showWorkspace && !preparing && !session.opening;
  const openingScreen = session.opening && (
    <Fade in key="opening">
      <Box sx={{ position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 2 }} data-testid="opening">
        <CircularProgress size={30} />
        <Typography color="text.secondary">{translate('repo.opening')}</Typography>
      </Box>
    </Fade>
  );

  let body;
  if (revealed && session.conflict && resolving) {
    const conflict = session.conflict;
    const repoPath = session.repoPath!;
    body = (
      <Fade in key="resolver">
        <Box sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', ...ground.center }}>
          <ConflictResolver
            path={repoPath}
            state={conflict}
            initialFile={resolving.file}
            onChanged={() => session.refresh(repoPath, session.viewRef.current).catch(fail)}
            onExit={() => setResolving(null)}
            onToast={(severity, text) => setToast({ severity, text })}
          />
        </Box>
      </Fade>
    );
  } else if (frameKey !== null || session.opening) {
    const conflict = session.conflict;
    body = (
      <Box key="stage" sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', position: 'relative' }}>
        {frameKey !== null && (
          // hidden until its graph is in; leaving, it goes at once (the opening screen takes its place)
          <Fade in={revealed} key={`workspace-${frameKey}`} timeout={{ exit: 0 }}>
            <Box sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', position: 'relative', ...ground.center }}>
              <OpsHost session={frameSession} actions={actions} busy={busy} fail={fail} toast={(severity, text) => setToast({ severity, text })} dialogs={dialogs} forgeRepo={pulls.forgeRepo} onOpenCommit={commitDetail.open}>
              <PullModeContext.Provider value={pulls}>
              <PreviewContext.Provider value={previews}>
              <Workspace
                session={frameSession}
                hidden={!revealed}
                actions={actions}
                busy={busy}
                drawerPinned={settings.drawerPinned}
                onToggleDrawer={toggleDrawer}
                onNewBranch={openNewBranch}
                onNewTag={setNewTagTarget}
                density={settings.graphDensity}
                setDensity={setDensity}
                onAdmin={openAdmin}
                stagingPanel={<StagingPanel {...changes.panel} />}
                onOpenCommit={commitDetail.open}
                centreOverlay={
                  <>
                    <CommitDetailHost
                      store={detailStore}
                      commits={g?.commits ?? NO_COMMITS}
                      headOid={session.overview?.commits[0]?.oid ?? null}
                      repoPath={session.repoPath}
                      forgeRepo={forgeRepo}
                      onOpenCommit={commitDetail.open}
                      onCreateTag={setNewTagTarget}
                      onToast={toastOf}
                      onClose={commitDetail.close}
                    />
                    <DiffViewerHost {...changes.viewerHost} />
                    <OpsCentre />
                  </>
                }
                conflictBanner={
                  <ConflictBanner
                    conflict={conflict}
                    resolving={false}
                    busy={busy}
                    onAbortConflict={() => void actions.abortConflict()}
                    onResolve={() => setResolving({ file: null })}
                  />
                }
              />
              </PreviewContext.Provider>
              </PullModeContext.Provider>
              {pulls.prMode && pulls.forgeRepo && session.repoPath && (
                <Box sx={{ position: 'absolute', inset: 0, display: 'flex', zIndex: 4, ...ground.center }}>
                  <PullRequestsView
                    path={session.repoPath}
                    repo={pulls.forgeRepo}
                    currentBranch={status?.branch ?? null}
                    defaultBase={g?.baseBranch || g?.defaultBranch || 'main'}
                    branches={(g?.refs ?? []).filter((r) => r.kind === 'local_branch').map((r) => r.name.replace(/^refs\/heads\//, ''))}
                    createHead={pulls.intent.create}
                    openNumber={pulls.intent.open}
                    onPullsChanged={pulls.pullsChanged}
                    onToast={(severity, text) => (severity === 'error' ? fail(text) : setToast({ severity, text }))}
                    onClose={() => pulls.setPrMode(false)}
                    reconnect={pulls.reconnectPending}
                    onReconnected={pulls.reconnected}
                  />
                </Box>
              )}
              </OpsHost>
            </Box>
          </Fade>
        )}
        {openingScreen}
      </Box>
    );
  } else {
    body = (
      <Fade in key="welcome">
        <Box sx={{ flex: 1, minHeight: 0, display: 'flex' }}>
          <WelcomeScreen
            recents={session.recents}
            inShell={inDesktopShell()}
            onPickAndOpen={() => void openPicked()}
            onOpenPath={(p) => void session.openRepo(p)}
            onClone={() => dialogs.openDialog('clone')}
            onInit={() => void session.initRepo()}
            onRemoveRecent={removeFromRecents}
          />
        </Box>
      </Fade>
    );
  }

  return (
    <Box sx={{ height: '100vh', display: 'flex', flexDirection: 'column', overflow: 'hidden', ...ground.shell }}>
      <BusyBar busy={busy || actions.genMsgBusy} />
      <TopBar
        busy={busy || actions.genMsgBusy}
        repoPath={showWorkspace ? session.repoPath : null}
        branch={status?.branch ?? null}
        recents={session.recents}
        changedCount={changedCount}
        drawerPinned={settings.drawerPinned}
        stagingPinned={settings.stagingPinned}
        onToggleDrawer={handlers.toggleLeft}
        onToggleStaging={handlers.toggleRight}
        onChangedFiles={() => {
          pulls.setPrMode(false);
          setSettings({ ...settings, stagingPinned: true });
        }}
        onSettings={() => dialogs.openDialog('settings')}
        onCloseRepo={session.closeRepo}
        onOpenRepo={(p) => void session.openRepo(p)}
        onRemoveRecent={removeFromRecents}
      />
      <SettingsDialog
        open={dialogs.isOpen('settings')}
        onClose={() => dialogs.closeDialog('settings')}
        settings={settings}
        onSettingsChange={setSettings}
        repoPath={showWorkspace ? session.repoPath : null}
        version={appVersion}
        onTrustChanged={() => { if (session.repoPath) void session.refreshSafe(session.repoPath, session.viewRef.current); }}
      />
      <OnboardingDialog
        open={dialogs.isOpen('onboarding')}
        onDone={() => {
          setSettings({ ...settingsRef.current, onboarded: true });
          dialogs.closeDialog('onboarding');
        }}
        onOpenRepo={() => void openPicked()}
        onClone={() => dialogs.openDialog('clone')}
      />
      {body}
      <CloneWizard
        open={dialogs.isOpen('clone')}
        busy={busy}
        progress={cloneProgress}
        onClose={() => dialogs.closeDialog('clone')}
        onClone={(url, dest) => void startClone(url, dest)}
        onCancel={() => cloneHandle.current?.cancel()}
      />
      {session.repoPath && (
        <>
          <RemotesDialog open={dialogs.isOpen('remotes')} path={session.repoPath} onClose={() => dialogs.closeDialog('remotes')} onToast={notify} />
          <WorktreeDialog
            open={dialogs.isOpen('worktrees')}
            path={session.repoPath}
            onClose={() => dialogs.closeDialog('worktrees')}
            onOpen={(p) => {
              dialogs.closeDialog('worktrees');
              void session.openRepo(p);
            }}
            onToast={notify}
          />
          <SubmoduleDialog open={dialogs.isOpen('submodules')} path={session.repoPath} onClose={() => dialogs.closeDialog('submodules')} onToast={notify} />
          <LfsDialog open={dialogs.isOpen('lfs')} path={session.repoPath} onClose={() => dialogs.closeDialog('lfs')} />
          <GitignoreDialog open={dialogs.isOpen('gitignore')} path={session.repoPath} onClose={() => dialogs.closeDialog('gitignore')} onToast={notify} />
          <TrustDialog
            open={dialogs.isOpen('trust')}
            repoName={baseName(session.repoPath)}
            info={trust}
            busy={trustBusy}
            onClose={() => dialogs.closeDialog('trust')}
            onSet={(t) => void setRepoTrust(t)}
          />
        </>
      )}
      <NewBranchDialog
        open={dialogs.isOpen('newBranch')}
        onClose={() => dialogs.closeDialog('newBranch')}
        sources={branchSources}
        defaultSource={defaultSource}
        trunk={trunk}
        remotes={remoteNames}
        onCreate={(name, checkout, source) => {
          dialogs.closeDialog('newBranch');
          void actions.act(translate('toast.branchCreated', { name }), (p) => api.createBranch(p, name, checkout, source));
        }}
      />
      <NewTagDialog
        open={newTagTarget !== null}
        target={newTagTarget}
        onClose={() => setNewTagTarget(null)}
        onCreate={(name, message) => {
          const target = newTagTarget!;
          setNewTagTarget(null);
          void actions.act(translate('tag.created', { name }), async (p) => { await api.createTag(p, name, target, message); });
        }}
      />
      <ForcePushReview
        plan={actions.forcePlan}
        selfEmail={actions.selfEmail}
        trunks={[g?.baseBranch, g?.defaultBranch]}
        onCancel={() => actions.setForcePlan(null)}
        onConfirm={(plan) => void actions.confirmForcePush(plan)}
      />
      <LocalChangesDialog
        blocked={actions.blocked}
        busy={busy}
        onStash={() => void actions.resolveBlocked('stash')}
        onDiscard={() => void actions.resolveBlocked('discard')}
        onCancel={() => actions.setBlocked(null)}
      />
      <UpdateNotifier />
      <Snackbar open={switchingTo !== null} anchorOrigin={{ vertical: 'top', horizontal: 'center' }}>
        <SnackbarContent
          message={
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.25 }}>
              <CircularProgress size={16} color="inherit" />
              {translate('checkout.switching', { name: switchingTo ?? '' })}
            </Box>
          }
        />
      </Snackbar>
      <CommandPalette open={palette.open} initialQuery={palette.query} commands={commands} onClose={() => setPalette((p) => ({ ...p, open: false }))} />
      <ShortcutsDialog open={dialogs.isOpen('shortcuts')} onClose={() => dialogs.closeDialog('shortcuts')} />
      <ToastHost
        toast={toast}
        rawOpen={rawOpen}
        setRawOpen={setRawOpen}
        onClose={() => setToast(null)}
        onUndo={() => void actions.performUndo()}
        onRestore={(r) => void actions.restoreForcePush(r as ForcePushReport)}
        onAction={(a) => window.dispatchEvent(new CustomEvent(ERROR_ACTION_EVENT, { detail: a }))}
      />
    </Box>
  );
}
