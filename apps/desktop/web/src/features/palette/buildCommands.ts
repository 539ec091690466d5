// The palette's command list, built from the session's state and the root's actions.
import type { ConflictState, ForgeRepo, RepoGraph, RepoOverview, RepoRef } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { repoName, type RecentRepo } from '../../settings/recents';
import { finishCommands, GROUP_KEYS, type Command } from './rules';

export interface CommandState {
  repoPath: string | null;
  graph: RepoGraph | null;
  overview: RepoOverview | null;
  forgeRepo: ForgeRepo | null;
  submoduleCount: number;
  undoCount: number;
  stagedPaths: readonly string[];
  unstagedPaths: readonly string[];
  draftNotBlank: boolean;
  conflict: ConflictState | null;
  recents: readonly RecentRepo[];
  hiddenBranches: readonly string[];
  hasRebaseRange: boolean;
  mac: boolean;
}

/** What the commands do; a missing action leaves its command out. */
export interface CommandActions {
  openRepo: () => void;
  clone: () => void;
  settings: () => void;
  shortcuts: () => void;
  onboarding?: () => void;
  initRepo: () => void;
  checkUpdates: () => void;
  website: () => void;
  fetch: () => void;
  pull: () => void;
  push: () => void;
  forcePush: () => void;
  newBranch: () => void;
  refresh: () => void;
  dialog: (id: string) => void;
  renameBranch: (name: string) => void;
  tagHead: (oid: string) => void;
  blame?: () => void;
  fileHistory?: () => void;
  compare?: (head: string) => void;
  openPrs?: () => void;
  createPr?: (branch: string) => void;
  undo: () => void;
  reveal: () => void;
  openTerminal: () => void;
  findHistory: () => void;
  denser: () => void;
  looser: () => void;
  toggleLeft: () => void;
  toggleRight: () => void;
  switchBranchPalette: (query: string) => void;
  checkout: (name: string) => void;
  stageAll: () => void;
  unstageAll: () => void;
  commit: () => void;
  amend: () => void;
  aiDraft: () => void;
  stashAll: () => void;
  discardAll: () => void;
  resolveConflicts?: (file: string) => void;
  abortConflict: () => void;
  mergeInto: (source: string, target: string) => void;
  deleteBranch: (name: string) => void;
  rebaseOnto: (branch: string, onto: string) => void;
  showHidden: () => void;
  closeRepo: () => void;
  openRecent: (path: string) => void;
}

const short = (r: RepoRef) => r.name.replace(/^refs\/heads\//, '');

export function buildCommands(s: CommandState, a: CommandActions): Command[] {
  const [ACTIONS, VIEW, BRANCHES, APP] = GROUP_KEYS.map((k) => translate(k));
  const out: Command[] = [];
  const add = (id: string, label: string, group: string, run: () => void, extra: Partial<Command> = {}) => out.push({ id, label, group, run, ...extra });
  const repo = s.repoPath !== null && s.graph !== null;
  const current = s.overview?.status.branch ?? null;
  const locals = (s.graph?.refs ?? []).filter((r) => r.kind === 'local_branch');

  if (repo) {
    add('fetch', translate('actions.fetch'), ACTIONS, a.fetch);
    add('pull', translate('actions.pull'), ACTIONS, a.pull);
    add('push', translate('actions.push'), ACTIONS, a.push);
    if (current) add('force-push', translate('cmd.forcePush'), ACTIONS, a.forcePush);
    add('new-branch', translate('cmd.newBranch'), ACTIONS, a.newBranch);
    add('refresh', translate('cmd.refresh'), ACTIONS, a.refresh);
    if (current && (s.overview?.commits.length ?? 0) > 1) add('undo-commits', translate('cmd.undoCommits'), BRANCHES, () => a.dialog('uncommit'));
    if (current) add('rename-branch', translate('cmd.renameCurrent', { branch: current }), BRANCHES, () => a.renameBranch(current));
    const head = s.graph!.commits[0];
    if (head) add('tag-head', translate('cmd.tagHead'), ACTIONS, () => a.tagHead(head.oid));
    add('stash', translate('actions.stash'), ACTIONS, () => a.dialog('stash'));
    if (a.blame) add('blame', translate('cmd.blame'), ACTIONS, a.blame);
    if (a.fileHistory) add('file-history', translate('cmd.fileHistory'), ACTIONS, a.fileHistory);
    add('reflog', translate('cmd.reflog'), ACTIONS, () => a.dialog('reflog'));
  }
  add('open-repo', translate('cmd.openRepo'), APP, a.openRepo);
  add('clone', translate('cmd.clone'), APP, a.clone);
  add('settings', translate('settings.open'), APP, a.settings);
  add('shortcuts', translate('cmd.shortcuts'), APP, a.shortcuts, { hint: '?' });
  if (a.onboarding) add('onboarding', translate('cmd.onboarding'), APP, a.onboarding);
  add('init-repo', translate('cmd.initRepo'), APP, a.initRepo);
  add('check-updates', translate('cmd.checkUpdates'), APP, a.checkUpdates);
  add('help-website', translate('cmd.website'), APP, a.website);

  if (repo) {
    if (s.submoduleCount > 0) add('submodules', translate('cmd.submodules'), ACTIONS, () => a.dialog('submodules'));
    add('worktrees', translate('cmd.worktrees'), ACTIONS, () => a.dialog('worktrees'));
    add('remotes', translate('cmd.remotes'), ACTIONS, () => a.dialog('remotes'));
    add('bisect', translate('cmd.bisect'), ACTIONS, () => a.dialog('bisect'));
    add('tags', translate('cmd.tags'), ACTIONS, () => a.dialog('tags'));
    add('gitignore', translate('cmd.gitignore'), ACTIONS, () => a.dialog('gitignore'));
    add('insights', translate('cmd.insights'), ACTIONS, () => a.dialog('insights'));
    if (a.compare) add('compare', translate('cmd.compare'), ACTIONS, () => a.compare!(current || s.graph?.defaultBranch || 'main'));
    add('files', translate('cmd.files'), ACTIONS, () => a.dialog('files'));
    add('search-code', translate('cmd.search'), ACTIONS, () => a.dialog('codeSearch'));
    add('lfs', translate('cmd.lfs'), ACTIONS, () => a.dialog('lfs'));
    if (s.hasRebaseRange) add('rebase', translate('actions.rebase'), ACTIONS, () => a.dialog('rebase'));
    if (s.forgeRepo && a.openPrs) add('prs', translate('cmd.openPrs'), ACTIONS, a.openPrs);
    if (s.undoCount > 0) add('undo', translate('cmd.undo'), ACTIONS, a.undo);
    add('reveal-repo', translate(s.mac ? 'cmd.revealFinder' : 'cmd.revealFolder'), ACTIONS, a.reveal);
    add('find-history', translate('cmd.findHistory'), VIEW, a.findHistory);
    add('denser-rows', translate('shortcuts.denserRows'), VIEW, a.denser);
    add('looser-rows', translate('shortcuts.looserRows'), VIEW, a.looser);
    add('trust-repo', translate('cmd.trustRepo'), ACTIONS, () => a.dialog('trust'));
    if (s.mac) add('open-terminal', translate('cmd.openTerminal'), ACTIONS, a.openTerminal);
    if (locals.length > 1) add('switch-branch', translate('cmd.switchBranch'), BRANCHES, () => a.switchBranchPalette(translate('cmd.switchTo', { branch: '' }).trim()));
    add('toggle-left', translate('cmd.toggleLeft'), VIEW, a.toggleLeft);
    add('toggle-right', translate('cmd.toggleRight'), VIEW, a.toggleRight);
    for (const r of locals) {
      const name = short(r);
      if (name !== current) add(`switch:${name}`, translate('cmd.switchTo', { branch: name }), BRANCHES, () => a.checkout(name), { keywords: name });
    }
    if (s.unstagedPaths.length > 0) add('stage-all', translate('cmd.stageAll'), ACTIONS, a.stageAll);
    if (s.stagedPaths.length > 0) add('unstage-all', translate('cmd.unstageAll'), ACTIONS, a.unstageAll);
    if (s.stagedPaths.length > 0 && s.draftNotBlank) add('commit', translate('cmd.commit'), ACTIONS, a.commit);
    if ((s.overview?.commits.length ?? 0) > 0) add('amend', translate('cmd.amend'), ACTIONS, a.amend);
    if (s.stagedPaths.length > 0) add('ai-draft', translate('cmd.aiDraft'), ACTIONS, a.aiDraft);
    if (s.stagedPaths.length + s.unstagedPaths.length > 0) {
      add('stash-all', translate('cmd.stashAll'), ACTIONS, a.stashAll);
      add('discard-all', translate('cmd.discardAll'), ACTIONS, a.discardAll);
    }
    if (s.conflict) {
      const first = s.conflict.files[0];
      if (a.resolveConflicts && first !== undefined) add('resolve-conflicts', translate('cmd.resolveConflicts'), ACTIONS, () => a.resolveConflicts!(first));
      add('abort-operation', translate('conflict.abort', { op: translate(`conflict.op.${s.conflict.op}`) }), ACTIONS, a.abortConflict);
    }
    if (s.forgeRepo && current && a.createPr) add('create-pr', translate('cmd.createPr', { branch: current }), ACTIONS, () => a.createPr!(current));
    if (current)
      for (const r of locals) {
        const name = short(r);
        if (name === current) continue;
        add(`merge:${name}`, translate('cmd.mergeInto', { branch: name, current }), BRANCHES, () => a.mergeInto(name, current), { keywords: name });
        add(`delete:${name}`, translate('cmd.deleteBranch', { branch: name }), BRANCHES, () => a.deleteBranch(name), { keywords: name });
        add(`rebase-onto:${name}`, translate('cmd.rebaseOnto', { current, branch: name }), BRANCHES, () => a.rebaseOnto(current, name), { keywords: name });
      }
    if (s.hiddenBranches.length > 0) add('show-hidden', translate('branch.showAll', { n: s.hiddenBranches.length }), VIEW, a.showHidden);
    add('close-repo', translate('cmd.closeRepo'), APP, a.closeRepo);
  }
  for (const r of s.recents) {
    if (r.path === s.repoPath) continue;
    add(`switch-repo:${r.path}`, translate('cmd.switchRepo', { name: r.name || repoName(r.path) }), APP, () => a.openRecent(r.path), { keywords: r.path });
  }
  return finishCommands(out, [ACTIONS, VIEW, BRANCHES, APP], s.mac);
}
