// Hosts the history-rewriting and repository-tool dialogs of the open repository, and offers their
// entry points to the history's commit menu and the workspace's actions menu through a context.
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useCallback, useEffect, useMemo, useRef, useState, type ComponentProps, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { useDialogs } from '../../ui/useDialogs';
import { OpsContext, type CommitMenuItems, type OpsEntries } from '../../ui/opsEntries';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { ForgeRepo, Oid, RebasePlan } from '../../api/records';
import { plural, translate } from '../../i18n/i18n';
import { lazyDialog, lazyView } from '../../ui/lazy';
import type { GitActions } from '../actions/useGitActions';
import type { RepoSession } from '../session/useRepoSession';
import { rebasedCount, rebaseRangeAbove, rebaseRangeFromHead, rebaseUndoPoint, type RebaseRange } from './rules';
import type { OwnCommits } from './UncommitDialog';
import type { Severity } from '../../ui/Toast';
import { useStableFns } from '../../ui/useStableFns';

const RebaseDialog = lazyDialog(() => import('./RebaseDialog'));
const RewordDialog = lazyDialog(() => import('./RewordDialog'));
const CherryPickDialog = lazyDialog(() => import('./CherryPickDialog'));
const RenameBranchDialog = lazyDialog(() => import('./RenameBranchDialog'));
const UncommitDialog = lazyDialog(() => import('./UncommitDialog'));
const TagsDialog = lazyDialog(() => import('./TagsDialog'));
const BisectDialog = lazyDialog(() => import('./BisectDialog'));
const StashDialog = lazyDialog(() => import('./StashDialog'));
const ReflogView = lazyDialog(() => import('./ReflogView'));
const BlameView = lazyDialog(() => import('../historytools/BlameView'));
const InsightsDialog = lazyDialog(() => import('../historytools/InsightsDialog'));
const CompareViewLazy = lazyView(() => import('../historytools/CompareView'));

/** The compare view takes the centre area: it is drawn into the slot the root places over the history. */
function CompareView({ slot, ...props }: ComponentProps<typeof CompareViewLazy> & { slot: HTMLElement | null }) {
  return props.open && slot ? createPortal(<CompareViewLazy {...props} />, slot) : null;
}
const FileHistoryView = lazyDialog(() => import('../historytools/FileHistoryView'));
const FileBrowserDialog = lazyDialog(() => import('../historytools/FileBrowserDialog'));
const CodeSearchDialog = lazyDialog(() => import('../historytools/CodeSearchDialog'));

/** The palette's blame and file-history entries ask the host to pick a file through this event. */
export const PICK_FILE_EVENT = 'tarnvik:pick-file';
/** The palette's compare entry opens the compare view through this event. */
export const COMPARE_EVENT = 'tarnvik:compare';
/** The palette's rename entry opens the rename dialog for the branch named in the detail. */
export const RENAME_EVENT = 'tarnvik:rename-branch';

type Open =
  | { kind: 'rebase'; range: RebaseRange }
  | { kind: 'reword'; message: string }
  | { kind: 'cherry'; oid: Oid }
  | { kind: 'rename'; branch: string }
  | { kind: 'uncommit' }
  | { kind: 'tags' | 'bisect' | 'stash' | 'reflog' | 'insights' | 'compare' }
  | { kind: 'blame' | 'history'; file: string }
  | null;

export interface OpsHostProps {
  session: RepoSession;
  actions: GitActions;
  busy: boolean;
  fail: (e: unknown) => void;
  toast: (severity: Severity, text: string) => void;
  /** The root's dialog set: palette entries ask for these dialogs by id. */
  dialogs?: ReturnType<typeof useDialogs>;
  /** the hosting repository of the open repository, when known: blame offers the service's own */
  forgeRepo?: ForgeRepo | null;
  /** shows a commit's detail (the root does so only for commits of the loaded graph) */
  onOpenCommit?: (oid: Oid) => void;
  children: ReactNode;
}

const PALETTE_IDS = ['rebase', 'uncommit', 'stash', 'tags', 'bisect', 'reflog', 'insights'] as const;

function pausedError(key: string, files: string[]): Error {
  return new Error(translate(key, { n: files.length }));
}

export function OpsHost({ session, actions, busy, fail, toast, dialogs, forgeRepo = null, onOpenCommit, children }: OpsHostProps) {
  const [open, setOpen] = useState<Open>(null);
  // the compared side chosen from a branch's menu; kept after closing so the closed view does not reload
  const [compareHead, setCompareHead] = useState<string | null>(null);
  const close = () => setOpen(null);
  const graph = session.graph;
  const commits = graph?.commits ?? [];
  const overviewCommits = session.overview?.commits ?? [];
  const head = overviewCommits[0]?.oid ?? null;
  const branch = session.overview?.status.branch ?? null;
  const localNames = (graph?.refs ?? []).filter((r) => r.kind === 'local_branch').map((r) => r.name.replace(/^refs\/heads\//, ''));
  const fromHead = useMemo(() => rebaseRangeFromHead(commits, head), [commits, head]);

  // A palette entry opens a dialog id in the root's set; the dialog itself lives here.
  useEffect(() => {
    if (!dialogs) return;
    for (const id of PALETTE_IDS) {
      if (!dialogs.isOpen(id)) continue;
      dialogs.closeDialog(id);
      if (id === 'rebase') {
        if (fromHead) setOpen({ kind: 'rebase', range: fromHead });
      } else setOpen({ kind: id });
    }
  }, [dialogs, fromHead]);

  const openReword = async (oid: Oid) => {
    const known = commits.find((c) => c.oid === oid)?.message ?? overviewCommits.find((c) => c.oid === oid)?.message;
    try {
      const message = known ?? (await api.commitMessage(session.repoPath!, oid));
      setOpen({ kind: 'reword', message });
    } catch (e) {
      fail(e);
    }
  };

  const runRebase = (plan: RebasePlan) => {
    close();
    const label = translate('rebase.done', { n: rebasedCount(plan.steps) });
    void actions.act(label, async (p) => {
      // the undo point is HEAD as it stands right before the rewrite, whatever the graph showed
      const before = await api.headOid(p);
      const outcome = await api.rebase(p, plan);
      if (outcome.kind === 'conflicts') throw pausedError('rebase.conflicts', outcome.files);
      return before ? rebaseUndoPoint(label, before) : null;
    });
  };

  const loadOwn = async (): Promise<OwnCommits | null> => {
    const p = session.repoPath;
    if (!p || !branch) return null;
    const base = (await api.forkBase(p, branch).catch(() => null)) || graph?.baseBranch || graph?.defaultBranch || null;
    if (!base || base === branch) return null;
    const remote = (graph?.refs ?? []).some((r) => r.name === `refs/remotes/origin/${base}`);
    const stat = await api.compareStat(p, remote ? `origin/${base}` : base, branch);
    return { base, oids: new Set(stat.ahead.map((c) => c.oid)) };
  };

  const pickFileFor = async (kind: 'blame' | 'history') => {
    const root = session.repoPath;
    if (!root) return;
    try {
      const picked = await api.pickFile(root);
      if (!picked) return;
      // a path inside the repository is taken relative to its root; one outside is kept whole
      const prefix = root.endsWith('/') ? root : `${root}/`;
      setOpen({ kind, file: picked.startsWith(prefix) ? picked.slice(prefix.length) : picked });
    } catch (e) {
      fail(e);
    }
  };
  const pickRef = useRef(pickFileFor);
  pickRef.current = pickFileFor;
  useEffect(() => {
    const onPick = (e: Event) => {
      const kind = (e as CustomEvent<string>).detail;
      if (kind === 'blame' || kind === 'history') void pickRef.current(kind);
    };
    // the palette names the head to compare (the current branch); an earlier pick from the drawer must not stay
    const onCompare = (e: Event) => {
      const head = (e as CustomEvent<unknown>).detail;
      setCompareHead(typeof head === 'string' && head ? head : null);
      setOpen({ kind: 'compare' });
    };
    const onRename = (e: Event) => {
      const name = (e as CustomEvent<unknown>).detail;
      if (typeof name === 'string' && name) setOpen({ kind: 'rename', branch: name });
    };
    window.addEventListener(PICK_FILE_EVENT, onPick);
    window.addEventListener(COMPARE_EVENT, onCompare);
    window.addEventListener(RENAME_EVENT, onRename);
    return () => {
      window.removeEventListener(PICK_FILE_EVENT, onPick);
      window.removeEventListener(COMPARE_EVENT, onCompare);
      window.removeEventListener(RENAME_EVENT, onRename);
    };
  }, []);

  // Another branch or repository leaves the compare view, blame and file history of the old one.
  useEffect(() => {
    setOpen((o) => (o && (o.kind === 'compare' || o.kind === 'blame' || o.kind === 'history') ? null : o));
  }, [branch, session.repoPath]);

  // The element the compare view is drawn into. Kept in a ref: state set when the slot mounts would render
  // every view below this host a second time right after the workspace's first render. Only a slot that
  // changes while the view is open renders the host again.
  const slotRef = useRef<HTMLElement | null>(null);
  const [, setSlotChanges] = useState(0);
  const compareOpen = useRef(false);
  compareOpen.current = open?.kind === 'compare';
  const centreSlot = useCallback((el: HTMLElement | null) => {
    if (slotRef.current === el) return;
    slotRef.current = el;
    if (compareOpen.current) setSlotChanges((n) => n + 1);
  }, []);

  // The file browser and code search are the root's dialogs "files" and "codeSearch" (a branch switch
  // closes them); a file chosen in the search opens in the browser at the search's revision.
  const [filesTarget, setFilesTarget] = useState<{ rev: string; file: string } | null>(null);
  const filesOpen = dialogs?.isOpen('files') ?? false;
  useEffect(() => {
    if (!filesOpen) setFilesTarget(null);
  }, [filesOpen]);
  const browseRefs = useMemo(
    () => (graph?.refs ?? []).filter((r) => r.kind === 'local_branch' || r.kind === 'tag').map((r) => r.name.replace(/^refs\/(heads|tags)\//, '')),
    [graph],
  );
  const defaultRev = branch || graph?.defaultBranch || 'main';

  const openCommit = (oid: string) => {
    close();
    if (!commits.some((c) => c.oid === oid)) return;
    if (onOpenCommit) onOpenCommit(oid);
    else session.setView((v) => ({ ...v, focus: oid }));
  };

  const live: { [K in keyof OpsEntries]-?: NonNullable<OpsEntries[K]> } = {
    commitMenuItems: (oid, done) => {
      const items: CommitMenuItems = {};
      const above = rebaseRangeAbove(commits, head, oid);
      if (above) {
        items.rebaseHere = (
          <MenuItem key="rebase-here" data-testid="menu-rebase-here" disabled={busy} onClick={() => { done(); setOpen({ kind: 'rebase', range: above }); }}>
            {translate('rebase.toHere')}
          </MenuItem>
        );
      }
      if (oid === head) {
        items.reword = (
          <MenuItem key="reword" data-testid="menu-reword" disabled={busy} onClick={() => { done(); void openReword(oid); }}>
            {translate('reword.menu')}
          </MenuItem>
        );
      }
      // cherry-picking needs a branch to land on, and HEAD's own commit is already there
      if (oid !== head && branch) {
        items.cherryPick = (
          <MenuItem key="cherry" data-testid="menu-cherry-pick" disabled={busy} onClick={() => { done(); setOpen({ kind: 'cherry', oid }); }}>
            {translate('commit.cherryPick', { branch })}
          </MenuItem>
        );
      }
      return items;
    },
    moreMenuItems: (done) => {
      const items: ReactNode[] = [
        <Tooltip key="rebase" title={fromHead ? '' : translate('rebase.disabled')} placement="left">
          <span>
            <MenuItem data-testid="act-rebase" disabled={busy || !fromHead} onClick={() => { done(); if (fromHead) setOpen({ kind: 'rebase', range: fromHead }); }}>
              {translate('menu.rebase')}
            </MenuItem>
          </span>
        </Tooltip>,
      ];
      if (branch && overviewCommits.length > 1) {
        items.push(
          <MenuItem key="uncommit" data-testid="act-uncommit" disabled={busy} onClick={() => { done(); setOpen({ kind: 'uncommit' }); }}>
            {translate('cmd.undoCommits')}
          </MenuItem>,
        );
      }
      if (branch) {
        items.push(
          <MenuItem key="rename" data-testid="act-rename" disabled={busy} onClick={() => { done(); setOpen({ kind: 'rename', branch }); }}>
            {translate('cmd.renameCurrent', { branch })}
          </MenuItem>,
        );
      }
      for (const [kind, key] of [['stash', 'menu.stash'], ['tags', 'menu.tags'], ['bisect', 'menu.bisect'], ['reflog', 'menu.reflog'], ['insights', 'menu.insights'], ['compare', 'menu.compare']] as const) {
        items.push(
          <MenuItem key={kind} data-testid={`act-${kind}-dialog`} disabled={busy} onClick={() => { done(); if (kind === 'compare') setCompareHead(null); setOpen({ kind }); }}>
            {translate(key)}
          </MenuItem>,
        );
      }
      items.push(
        <MenuItem key="blame" data-testid="act-blame" onClick={() => { done(); void pickFileFor('blame'); }}>
          {translate('menu.blame')}
        </MenuItem>,
        <MenuItem key="file-history" data-testid="act-file-history" onClick={() => { done(); void pickFileFor('history'); }}>
          {translate('menu.fileHistory')}
        </MenuItem>,
      );
      if (dialogs) {
        items.push(
          <MenuItem key="files" data-testid="act-files" onClick={() => { done(); dialogs.openDialog('files'); }}>
            {translate('menu.files')}
          </MenuItem>,
          <MenuItem key="search-code" data-testid="act-search-code" onClick={() => { done(); dialogs.openDialog('codeSearch'); }}>
            {translate('cmd.search')}
          </MenuItem>,
        );
      }
      return items;
    },
    openBlame: (file) => setOpen({ kind: 'blame', file }),
    openFileHistory: (file) => setOpen({ kind: 'history', file }),
    centreSlot,

    openRename: (name) => setOpen({ kind: 'rename', branch: name }),
    rebase: () => {
      if (fromHead) setOpen({ kind: 'rebase', range: fromHead });
    },
    openStash: () => setOpen({ kind: 'stash' }),
    openUncommit: () => setOpen({ kind: 'uncommit' }),
    openCompare: (name) => {
      setCompareHead(name);
      setOpen({ kind: 'compare' });
    },
    openReword: (oid) => void openReword(oid),
  };
  // Stable entries: the views reading them skip a render when nothing they show changed. They are made
  // again with the session and the busy state, which the menus' items are built from.
  const run = useStableFns(live);
  const canRebase = fromHead !== null;
  const canUncommit = !!branch && overviewCommits.length > 1;
  const entries: OpsEntries = useMemo(
    () => ({ ...run, rebase: canRebase ? run.rebase : null, openUncommit: canUncommit ? run.openUncommit : null }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [run, canRebase, canUncommit, session, busy],
  );

  const compareRefs = useMemo(
    () =>
      (graph?.refs ?? [])
        .filter((r) => r.kind === 'local_branch' || r.kind === 'tag' || (r.kind === 'remote_branch' && !r.symbolicTarget))
        .map((r) => ({ name: r.name.replace(/^refs\/(heads|tags|remotes)\//, ''), kind: r.kind })),
    [graph],
  );

  const refresh = () => {
    if (session.repoPath) void session.refreshSafe(session.repoPath, session.viewRef.current);
  };
  const cherry = open?.kind === 'cherry' ? commits.find((c) => c.oid === open.oid) : undefined;
  const branchRef = branch ? (graph?.refs ?? []).find((r) => r.name === `refs/heads/${branch}`) ?? null : null;

  return (
    <OpsContext.Provider value={entries}>
      {children}
      <RebaseDialog
        open={open?.kind === 'rebase'}
        busy={busy}
        commits={open?.kind === 'rebase' ? open.range.commits : []}
        onto={open?.kind === 'rebase' ? open.range.onto : ''}
        onClose={close}
        onExecute={runRebase}
      />
      <RewordDialog
        open={open?.kind === 'reword'}
        initialMessage={open?.kind === 'reword' ? open.message : ''}
        busy={busy}
        onClose={close}
        onReword={(message) => {
          close();
          void actions.act(translate('reword.done'), (p) => api.reword(p, message));
        }}
      />
      <CherryPickDialog
        open={open?.kind === 'cherry'}
        oid={open?.kind === 'cherry' ? open.oid : null}
        summary={cherry?.summary ?? ''}
        author={cherry?.author.name ?? ''}
        branch={branch ?? 'HEAD'}
        onClose={close}
        onConfirm={(recordOrigin, noCommit) => {
          if (open?.kind !== 'cherry') return;
          const oid = open.oid;
          close();
          void actions.act(translate('cherry.done'), async (p) => {
            const [outcome, point] = await api.cherryPickOpts(p, oid, recordOrigin, noCommit);
            if (outcome.kind === 'conflicts') throw pausedError('cherry.conflicts', outcome.files);
            return point;
          });
        }}
      />
      <RenameBranchDialog
        open={open?.kind === 'rename'}
        oldName={open?.kind === 'rename' ? open.branch : ''}
        existingNames={localNames}
        onClose={close}
        onRename={(newName) => {
          if (open?.kind !== 'rename') return;
          const old = open.branch;
          close();
          void actions.act(translate('rename.done', { from: old, to: newName }), (p) => api.renameBranch(p, old, newName));
        }}
      />
      <UncommitDialog
        open={open?.kind === 'uncommit'}
        onClose={close}
        branch={branch ?? ''}
        branchRef={branchRef}
        commits={overviewCommits}
        loadOwn={loadOwn}
        onUndo={(to, n) => {
          close();
          const label = plural(n, { one: translate('undo.label.uncommittedOne'), other: translate('undo.label.uncommittedMany', { n }) });
          void actions.act(label, (p) => api.uncommit(p, to));
        }}
      />
      {session.repoPath && (
        <>
          <TagsDialog open={open?.kind === 'tags'} path={session.repoPath} onClose={close} onToast={toast} onChanged={refresh} />
          <BisectDialog open={open?.kind === 'bisect'} path={session.repoPath} onClose={close} onToast={toast} onRefresh={refresh} />
          <StashDialog open={open?.kind === 'stash'} path={session.repoPath} hasChanges={(session.overview?.status.files.length ?? 0) > 0} onClose={close} onChanged={refresh} />
          <BlameView
            open={open?.kind === 'blame'}
            path={session.repoPath}
            file={open?.kind === 'blame' ? open.file : ''}
            forgeRepo={forgeRepo}
            reference={branch || graph?.defaultBranch || undefined}
            onClose={close}
            onOpenCommit={openCommit}
            onHistory={(file) => setOpen({ kind: 'history', file })}
          />
          <FileHistoryView open={open?.kind === 'history'} path={session.repoPath} file={open?.kind === 'history' ? open.file : ''} onClose={close} onOpenCommit={openCommit} />
          {dialogs && (
            <>
              <FileBrowserDialog
                open={filesOpen}
                path={session.repoPath}
                refs={browseRefs}
                defaultRev={filesTarget?.rev ?? defaultRev}
                initialFile={filesTarget?.file ?? null}
                onClose={() => dialogs.closeDialog('files')}
              />
              <CodeSearchDialog
                open={dialogs.isOpen('codeSearch')}
                path={session.repoPath}
                refs={browseRefs}
                defaultRev={defaultRev}
                onClose={() => dialogs.closeDialog('codeSearch')}
                onOpenFile={(rev, file) => {
                  dialogs.closeDialog('codeSearch');
                  setFilesTarget({ rev, file });
                  dialogs.openDialog('files');
                }}
              />
            </>
          )}
          <CompareView
            open={open?.kind === 'compare'}
            slot={slotRef.current}
            forgeRepo={forgeRepo}
            path={session.repoPath}
            repoName={session.repoPath.replace(/[/\\]+$/, '').split(/[/\\]/).pop() ?? ''}
            refs={compareRefs}
            defaultBase={graph?.baseBranch || graph?.defaultBranch || 'main'}
            defaultHead={compareHead || branch || graph?.defaultBranch || 'main'}
            currentBranch={branch ?? ''}
            onClose={close}
          />
          <InsightsDialog open={open?.kind === 'insights'} path={session.repoPath} onClose={close} />
          <ReflogView
            open={open?.kind === 'reflog'}
            path={session.repoPath}
            dirty={(session.overview?.status.files ?? []).some((f) => f.index !== 'untracked' && f.index !== 'ignored')}
            onClose={close}
            onOpenCommit={openCommit}
            onRestore={(oid) => {
              close();
              void actions.act(translate('reflog.restored', { sha: oid.slice(0, 7) }), async (p) => {
                try {
                  return await api.reflogRestore(p, oid);
                } catch (e) {
                  // the back end refuses to reset over uncommitted work: say so plainly
                  if (/undo_dirty/.test(errorMessage(e))) throw new Error(translate('reflog.dirtyRefused'));
                  throw e;
                }
              });
            }}
          />
        </>
      )}
    </OpsContext.Provider>
  );
}
