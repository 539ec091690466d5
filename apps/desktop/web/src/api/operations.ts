// Every back-end operation the page calls: a named function with positional arguments that becomes one
// command with a JSON object of camel-case keys. The key names are the protocol with the back end.
import { currentAiSelection } from '../settings/settings';
import { translate } from '../i18n/i18n';
import { demoBackend, desktopShell, invokeCommand, listenEvent } from './ipc';
import type {
  CloneProgress,
  CommandArgs,
  CommandName,
  CommandResult,
  ForgeRepo,
  FsChange,
  GraphView,
  HistoryFilter,
  Journal,
  NewPull,
  PullQuery,
  RebasePlan,
  RestoreTarget,
  ReviewProgress,
  UndoAction,
} from './records';
import { makeRunId } from './runId';

// With a demo back end installed (browser builds only) the operation of the same name answers instead.
function op<F extends (...args: never[]) => Promise<unknown>>(name: string, send: F): F {
  return ((...args: Parameters<F>) => {
    const demo = demoBackend();
    if (demo && typeof demo[name] === 'function') {
      return Promise.resolve((demo[name] as (...a: unknown[]) => unknown)(...args));
    }
    return send(...args);
  }) as F;
}

/** Sends one command with exactly the arguments the protocol lists for it. */
const call = <K extends CommandName>(command: K, args: CommandArgs<K>) =>
  invokeCommand<CommandResult<K>>(command, args as Record<string, unknown>);

export const DEFAULT_GRAPH_LIMIT = 2000;

export const EMPTY_FILTER: HistoryFilter = { author: '', grep: '', path: '', since: '', until: '' };

/** True when every field of the filter is blank after trimming. */
export function filterIsEmpty(filter: Partial<HistoryFilter> | null | undefined): boolean {
  return !filter || Object.values(filter).every((v) => (v ?? '').trim() === '');
}

function filterOrNull(filter: Partial<HistoryFilter> | null | undefined): HistoryFilter | null {
  if (!filter || filterIsEmpty(filter)) return null;
  return { ...EMPTY_FILTER, ...filter };
}

export interface CloneHandle {
  done: Promise<string>;
  cancel: () => void;
}

// ---- repository opening, status and graph -------------------------------------------------------

export const repoRoot = op('repoRoot', (path: string) => call('repo_root', { path }));
export const initRepo = op('initRepo', (dest: string) => call('repo_init', { dest }));
export const fetchOverview = op('fetchOverview', (path: string) => call('repo_overview', { path }));
export const fetchStatus = op('fetchStatus', (path: string) => call('repo_status', { path }));
export const fetchGraph = op(
  'fetchGraph',
  (path: string, view?: Partial<GraphView> | null, filter?: Partial<HistoryFilter> | null, limit?: number) =>
    call('repo_graph', {
      path,
      limit: limit ?? DEFAULT_GRAPH_LIMIT,
      focus: view?.focus ?? null,
      collapsed: view?.collapsed ?? [],
      hiddenBranches: view?.hiddenBranches ?? [],
      filter: filterOrNull(filter),
    }),
);
export const headOid = op('headOid', (path: string) => call('repo_head_oid', { path }));
/** The commit a revision names ("refs/heads/x"), or null when it names none. */
export const refOid = op('refOid', (path: string, rev: string) => call('repo_ref_oid', { path, rev }));
export const commitMessage = op('commitMessage', (path: string, oid: string) =>
  call('repo_commit_message', { path, oid }),
);
export const commitDiffStat = op('commitDiffStat', (path: string, oid: string) =>
  call('repo_commit_diff_stat', { path, oid }),
);

/** Starts a clone at once; `done` follows its progress events until the command settles. */
export function startClone(url: string, dest: string, onProgress?: (p: CloneProgress) => void): CloneHandle {
  const demo = demoBackend();
  if (demo && typeof demo.startClone === 'function') {
    return (demo.startClone as (...a: unknown[]) => CloneHandle)(url, dest, onProgress);
  }
  const token = makeRunId();
  const done = (async () => {
    const stop = await listenEvent('clone-progress', (p) => {
      if (p && p.token === token) onProgress?.({ phase: p.phase, percent: p.percent });
    });
    try {
      return await call('repo_clone', { url, dest, token });
    } finally {
      stop();
    }
  })();
  const cancel = () => {
    call('repo_clone_cancel', { token }).catch(() => undefined);
  };
  return { done, cancel };
}

/** Watches the open repository; resolves to a stop function. */
export const watchRepo = op('watchRepo', async (path: string, onChange: (change: FsChange) => void) => {
  const stopListening = await listenEvent('repo-fs-changed', (payload) => onChange(payload));
  let token: number;
  try {
    token = await call('repo_watch', { path });
  } catch (e) {
    stopListening();
    throw e;
  }
  return () => {
    stopListening();
    call('repo_unwatch', { token }).catch(() => undefined);
  };
});

// ---- native pickers (the shell's open dialog; no command) ------------------------------------------

const single = (result: string | string[] | null): string | null => (typeof result === 'string' ? result : null);

export const pickFolder = op('pickFolder', async (options: { title?: string; defaultPath?: string } = {}) =>
  single(
    await desktopShell().shell('dialog:open', {
      directory: true,
      multiple: false,
      title: options.title ?? translate('welcome.pickTitle'),
      defaultPath: options.defaultPath,
    }),
  ),
);

/** The running program's version (the shell's app information). */
export const appVersion = op('appVersion', async () => desktopShell().shell('app:version'));

export const pickFile = op('pickFile', async (defaultPath?: string) =>
  single(
    await desktopShell().shell('dialog:open', {
      directory: false,
      multiple: false,
      defaultPath,
      title: translate('blame.pickTitle'),
    }),
  ),
);

export const pickSshKey = op('pickSshKey', async (): Promise<string | null> => {
  const shell = desktopShell();
  let defaultPath: string | undefined;
  try {
    defaultPath = `${(await shell.shell('path:home')).replace(/[/\\]+$/, '')}/.ssh`;
  } catch {
    defaultPath = undefined;
  }
  return single(
    await shell.shell('dialog:open', { directory: false, multiple: false, defaultPath, title: translate('ssh.pickTitle') }),
  );
});

// ---- working tree, commits and undo -------------------------------------------------------------

export const stageFiles = op('stageFiles', (path: string, files: string[]) => call('repo_stage', { path, files }));
export const unstageFiles = op('unstageFiles', (path: string, files: string[]) =>
  call('repo_unstage', { path, files }),
);
export const discardFiles = op('discardFiles', (path: string, files: string[]) =>
  call('repo_discard', { path, files }),
);
export const fileDiff = op('fileDiff', (path: string, file: string, staged: boolean, context?: number | null) =>
  call('repo_diff', { path, file, staged, context: context ?? null }),
);
export const stageLines = op(
  'stageLines',
  (path: string, file: string, hunkIndex: number, selected: number[], unstage: boolean) =>
    call('repo_stage_lines', { path, file, hunkIndex, selected, unstage }),
);
export const discardLines = op('discardLines', (path: string, file: string, hunkIndex: number, selected: number[]) =>
  call('repo_discard_lines', { path, file, hunkIndex, selected }),
);
export const commit = op('commit', (path: string, message: string) => call('repo_commit', { path, message }));
export const amend = op('amend', (path: string, message: string) => call('repo_amend', { path, message }));
export const reword = op('reword', (path: string, message: string) => call('repo_reword', { path, message }));
export const uncommit = op('uncommit', (path: string, to: string) => call('repo_uncommit', { path, to }));
export const undo = op('undo', (path: string, action: UndoAction, expectHead?: string | null) =>
  call('repo_undo', { path, action, expectHead: expectHead ?? null }),
);

// ---- branches, merging, rebasing and comparison -------------------------------------------------

export const createBranch = op('createBranch', (path: string, name: string, checkout: boolean, from?: string) =>
  call('repo_create_branch', { path, name, checkout, from: from ?? '' }),
);
export const checkout = op('checkout', (path: string, refname: string) => call('repo_checkout', { path, refname }));
export const checkoutForce = op('checkoutForce', (path: string, refname: string) =>
  call('repo_checkout_force', { path, refname }),
);
export const renameBranch = op('renameBranch', (path: string, old: string, newName: string) =>
  call('repo_rename_branch', { path, old, newName }),
);
export const deleteBranch = op('deleteBranch', (path: string, name: string) =>
  call('repo_delete_branch', { path, name }),
);
export const branchMerged = op('branchMerged', (path: string, name: string) =>
  call('branch_merged', { path, name }),
);
export const merge = op('merge', (path: string, source: string) => call('repo_merge', { path, source }));
export const mergeInto = op('mergeInto', (path: string, target: string, source: string) =>
  call('repo_merge_into', { path, target, source }),
);
export const mergePreviewInto = op('mergePreviewInto', (path: string, target: string, source: string) =>
  call('repo_merge_preview_into', { path, target, source }),
);
export const fastForwardBranch = op('fastForwardBranch', (path: string, branch: string) =>
  call('repo_fast_forward', { path, branch }),
);
export const rebaseBranchOnto = op('rebaseBranchOnto', (path: string, branch: string, onto: string) =>
  call('repo_rebase_branch_onto', { path, branch, onto }),
);
export const rebase = op('rebase', (path: string, plan: RebasePlan) => call('repo_rebase', { path, plan }));
export const cherryPickOpts = op(
  'cherryPickOpts',
  (path: string, oid: string, recordOrigin: boolean, noCommit: boolean) =>
    call('repo_cherry_pick_opts', { path, oid, recordOrigin, noCommit }),
);
export const forkBase = op('forkBase', (path: string, branch: string) =>
  call('repo_fork_base', { path, branch }),
);
export const compareStat = op('compareStat', (path: string, base: string, head: string) =>
  call('repo_compare_stat', { path, base, head }),
);
export const diffFiles = op('diffFiles', (path: string, base: string, head: string, paths: string[]) =>
  call('repo_diff_files', { path, base, head, paths }),
);

// ---- tags ---------------------------------------------------------------------------------------

export const tags = op('tags', (path: string) => call('repo_tags', { path }));
export const createTag = op('createTag', (path: string, name: string, target: string, message: string) =>
  call('repo_create_tag', { path, name, target, message }),
);
export const deleteTag = op('deleteTag', (path: string, name: string) => call('repo_delete_tag', { path, name }));
export const pushTag = op('pushTag', (path: string, name: string) => call('repo_push_tag', { path, name }));

// ---- conflicts ----------------------------------------------------------------------------------

export const conflictState = op('conflictState', (path: string) => call('repo_conflict_state', { path }));
export const conflictFile = op('conflictFile', (path: string, file: string) =>
  call('repo_conflict_file', { path, file }),
);
export const resolveConflict = op('resolveConflict', (path: string, file: string, content: string) =>
  call('repo_resolve_conflict', { path, file, content }),
);
export const resolveConflictSide = op('resolveConflictSide', (path: string, file: string, takeTheirs: boolean) =>
  call('repo_resolve_conflict_side', { path, file, takeTheirs }),
);
export const conflictContinue = op('conflictContinue', (path: string) => call('repo_conflict_continue', { path }));
export const conflictAbort = op('conflictAbort', (path: string) => call('repo_conflict_abort', { path }));

// ---- stash --------------------------------------------------------------------------------------

export const stashList = op('stashList', (path: string) => call('repo_stash_list', { path }));
export const stashPush = op('stashPush', (path: string, message: string, includeUntracked: boolean) =>
  call('repo_stash_push', { path, message, includeUntracked }),
);
export const stashApply = op('stashApply', (path: string, index: number) => call('repo_stash_apply', { path, index }));
export const stashPop = op('stashPop', (path: string, index: number) => call('repo_stash_pop', { path, index }));
export const stashDrop = op('stashDrop', (path: string, index: number) => call('repo_stash_drop', { path, index }));
export const stashShow = op('stashShow', (path: string, index: number) => call('repo_stash_show', { path, index }));

// ---- remotes and transfer -----------------------------------------------------------------------

export const remotes = op('remotes', (path: string) => call('repo_remotes', { path }));
export const remoteAdd = op('remoteAdd', (path: string, name: string, url: string) =>
  call('repo_remote_add', { path, name, url }),
);
export const remoteRename = op('remoteRename', (path: string, old: string, next: string) =>
  call('repo_remote_rename', { path, old, new: next }),
);
export const remoteRemove = op('remoteRemove', (path: string, name: string) =>
  call('repo_remote_remove', { path, name }),
);
export const remoteSetUrl = op('remoteSetUrl', (path: string, name: string, url: string) =>
  call('repo_remote_set_url', { path, name, url }),
);
export const remotePrune = op('remotePrune', (path: string, name: string) => call('repo_remote_prune', { path, name }));
export const fetchRemote = op('fetchRemote', (path: string) => call('repo_fetch', { path }));
export const pull = op('pull', (path: string) => call('repo_pull', { path }));
export const push = op('push', (path: string) => call('repo_push', { path }));
export const pushBranch = op('pushBranch', (path: string, branch: string) => call('repo_push_branch', { path, branch }));
export const forcePushPlan = op('forcePushPlan', (path: string) => call('repo_force_push_plan', { path }));
export const forcePush = op('forcePush', (path: string, expectedRemoteOid: string) =>
  call('repo_force_push', { path, expectedRemoteOid }),
);
export const restoreRemoteBranch = op('restoreRemoteBranch', (path: string, target: RestoreTarget) =>
  call('repo_restore_remote_branch', { ...target, path }),
);
export const sshKeys = op('sshKeys', () => call('ssh_keys', {}));
export const transportSshGet = op('transportSshGet', (path: string) =>
  call('repo_transport_ssh_get', { path }),
);
export const transportSshSet = op('transportSshSet', (path: string, keyPath: string | null) =>
  call('repo_transport_ssh_set', { path, keyPath }),
);

// ---- history tools ------------------------------------------------------------------------------

export const blame = op('blame', (path: string, file: string) => call('repo_blame', { path, file }));
export const fileHistory = op('fileHistory', (path: string, file: string, limit?: number) =>
  call('repo_file_history', { path, file, limit: limit ?? 200 }),
);
export const fileDiffAt = op('fileDiffAt', (path: string, oid: string, file: string) =>
  call('repo_file_diff_at', { path, oid, file }),
);
export const reflog = op('reflog', (path: string, limit?: number) => call('repo_reflog', { path, limit: limit ?? 100 }));
export const reflogRestore = op('reflogRestore', (path: string, oid: string) =>
  call('repo_reflog_restore', { path, oid }),
);
export const searchCode = op('searchCode', (path: string, query: string, rev: string, limit: number) =>
  call('repo_search_code', { path, query, rev, limit }),
);
export const listTree = op('listTree', (path: string, rev: string, treePath: string) =>
  call('repo_list_tree', { path, rev, treePath }),
);
export const readBlob = op('readBlob', (path: string, rev: string, treePath: string) =>
  call('repo_read_blob', { path, rev, treePath }),
);
export const insights = op('insights', (path: string) => call('repo_insights', { path }));

// ---- repository administration ------------------------------------------------------------------

export const submodules = op('submodules', (path: string) => call('repo_submodules', { path }));
export const submoduleUpdate = op(
  'submoduleUpdate',
  (path: string, sub: string | null, init: boolean, recursive: boolean) =>
    call('repo_submodule_update', { path, sub, init, recursive }),
);
export const gitignoreRead = op('gitignoreRead', (path: string) => call('repo_gitignore_read', { path }));
export const gitignoreWrite = op('gitignoreWrite', (path: string, content: string) =>
  call('repo_gitignore_write', { path, content }),
);
export const gitignoreAdd = op('gitignoreAdd', (path: string, pattern: string) =>
  call('repo_gitignore_add', { path, pattern }),
);
export const bisectStatus = op('bisectStatus', (path: string) => call('repo_bisect_status', { path }));
export const bisectStart = op('bisectStart', (path: string, good: string, bad: string) =>
  call('repo_bisect_start', { path, good, bad }),
);
export const bisectMark = op('bisectMark', (path: string, bad: boolean) => call('repo_bisect_mark', { path, bad }));
export const bisectSkip = op('bisectSkip', (path: string) => call('repo_bisect_skip', { path }));
export const bisectReset = op('bisectReset', (path: string) => call('repo_bisect_reset', { path }));
export const lfsStatus = op('lfsStatus', (path: string) => call('repo_lfs_status', { path }));
export const worktrees = op('worktrees', (path: string) => call('repo_worktrees', { path }));
export const worktreeAdd = op('worktreeAdd', (path: string, wtPath: string, branch: string, create: boolean) =>
  call('repo_worktree_add', { path, wtPath, branch, create }),
);
export const worktreeRemove = op('worktreeRemove', (path: string, wtPath: string, force: boolean) =>
  call('repo_worktree_remove', { path, wtPath, force }),
);
export const configGet = op('configGet', (path: string, key: string) =>
  call('repo_config_get', { path, key }),
);
export const configSet = op('configSet', (path: string, key: string, value: string) =>
  call('repo_config_set', { path, key, value }),
);
export const configUnset = op('configUnset', (path: string, key: string) => call('repo_config_unset', { path, key }));

// ---- shell, identity, journal and trust ---------------------------------------------------------

export const identityGet = op('identityGet', async () => {
  const pair = await call('identity_get', {});
  return { name: pair?.[0] ?? '', email: pair?.[1] ?? '' };
});
export const identitySet = op('identitySet', (name: string, email: string) => call('identity_set', { name, email }));
export const saveJournal = op('saveJournal', (path: string, journal: Journal) =>
  call('journal_save', { path, data: JSON.stringify(journal) }),
);
export const loadJournal = op('loadJournal', async (path: string) => {
  const text = await call('journal_load', { path });
  if (!text) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
});
export const clearJournal = op('clearJournal', (path: string) => call('journal_clear', { path }));
export const revealRepo = op('revealRepo', (path: string) => call('repo_reveal', { path }));
export const openTerminal = op('openTerminal', (path: string) => call('repo_open_terminal', { path }));
export const openExternal = op('openExternal', (url: string) => call('open_external', { url }));
export const trustInfo = op('trustInfo', (path: string) => call('repo_trust_info', { path }));
export const setTrust = op('setTrust', (path: string, trusted: boolean) => call('repo_set_trust', { path, trusted }));
export const trustList = op('trustList', () => call('trust_list', {}));

// ---- hosting services ---------------------------------------------------------------------------

export const forgeRepo = op('forgeRepo', (path: string) => call('forge_repo', { path }));
export const forgeCapabilities = op('forgeCapabilities', (repo: ForgeRepo) =>
  call('forge_capabilities', { repo }),
);
export const forgeHasToken = op('forgeHasToken', (baseUrl: string) => call('forge_has_token', { baseUrl }));
export const forgeSetToken = op('forgeSetToken', (baseUrl: string, token: string) =>
  call('forge_set_token', { baseUrl, token }),
);
export const providerConnected = op('providerConnected', (baseUrl: string) =>
  call('forge_has_token', { baseUrl }),
);
export const providerConnect = op('providerConnect', (baseUrl: string, token: string) =>
  call('forge_set_token', { baseUrl, token }),
);
export const providerDisconnect = op('providerDisconnect', (baseUrl: string) =>
  call('forge_clear_token', { baseUrl }),
);
export const providerListRepos = op('providerListRepos', (provider: string, host: string) =>
  call('provider_list_repos', { provider, host }),
);
export const forgeListPulls = op('forgeListPulls', (repo: ForgeRepo) => call('forge_list_pulls', { repo }));
export const forgeListPullsPage = op('forgeListPullsPage', (repo: ForgeRepo, query: PullQuery) =>
  call('forge_list_pulls_page', { repo, query }),
);
export const forgePullQuerySupport = op('forgePullQuerySupport', (repo: ForgeRepo) =>
  call('forge_pull_query_support', { repo }),
);
export const forgeGetPull = op('forgeGetPull', (repo: ForgeRepo, number: number) =>
  call('forge_get_pull', { repo, number }),
);
export const forgeGetConversation = op('forgeGetConversation', (repo: ForgeRepo, number: number) =>
  call('forge_get_conversation', { repo, number }),
);
export const forgeListChecks = op('forgeListChecks', (repo: ForgeRepo, number: number) =>
  call('forge_list_checks', { repo, number }),
);
export const forgeCompare = op('forgeCompare', (repo: ForgeRepo, base: string, head: string) =>
  call('forge_compare', { repo, base, head }),
);
export const forgeListBranches = op('forgeListBranches', (repo: ForgeRepo) => call('forge_list_branches', { repo }));
export const forgeBlame = op('forgeBlame', (repo: ForgeRepo, reference: string, path: string) =>
  call('forge_blame', { repo, reference, path }),
);
export const forgeCommitDetail = op('forgeCommitDetail', (repo: ForgeRepo, sha: string) =>
  call('forge_commit_detail', { repo, sha }),
);
export const forgeAddCommitComment = op('forgeAddCommitComment', (repo: ForgeRepo, sha: string, body: string) =>
  call('forge_add_commit_comment', { repo, sha, body }),
);
export const forgePullDiffStat = op('forgePullDiffStat', (path: string, base: string, head: string) =>
  call('forge_pull_diff_stat', { path, base, head }),
);
export const forgePullDiffFiles = op(
  'forgePullDiffFiles',
  (path: string, base: string, head: string, paths: string[]) =>
    call('forge_pull_diff_files', { path, base, head, paths }),
);
export const forgeCreatePull = op('forgeCreatePull', (repo: ForgeRepo, pull: NewPull) =>
  call('forge_create_pull', { repo, new: pull }),
);
export const forgeUpdatePull = op('forgeUpdatePull', (repo: ForgeRepo, number: number, title: string, body: string) =>
  call('forge_update_pull', { repo, number, title, body }),
);
export const prTemplate = op('prTemplate', (path: string) => call('pr_template', { path }));
export const forgeRequestReviewers = op(
  'forgeRequestReviewers',
  (repo: ForgeRepo, number: number, reviewers: string[]) => call('forge_request_reviewers', { repo, number, reviewers }),
);
export const forgeSetPullLabels = op('forgeSetPullLabels', (repo: ForgeRepo, number: number, labels: string[]) =>
  call('forge_set_pull_labels', { repo, number, labels }),
);
export const forgeRetargetPull = op('forgeRetargetPull', (repo: ForgeRepo, number: number, base: string) =>
  call('forge_retarget_pull', { repo, number, base }),
);
export const forgeSubmitReview = op(
  'forgeSubmitReview',
  (repo: ForgeRepo, number: number, state: 'comment' | 'approve' | 'request_changes', body: string) =>
    call('forge_submit_review', { repo, number, state, body }),
);
export const forgeMergePull = op(
  'forgeMergePull',
  (repo: ForgeRepo, number: number, method: 'merge' | 'squash' | 'rebase') =>
    call('forge_merge_pull', { repo, number, method }),
);
export const forgeSetPullDraft = op('forgeSetPullDraft', (repo: ForgeRepo, number: number, draft: boolean) =>
  call('forge_set_pull_draft', { repo, number, draft }),
);
export const forgeCommentLine = op(
  'forgeCommentLine',
  (
    repo: ForgeRepo,
    number: number,
    path: string,
    line: number,
    startLine: number | null,
    side: 'old' | 'new',
    body: string,
  ) => call('forge_comment_line', { repo, number, path, line, startLine, side, body }),
);
export const forgeReplyComment = op(
  'forgeReplyComment',
  (repo: ForgeRepo, number: number, commentId: number, body: string) =>
    call('forge_reply_comment', { repo, number, commentId, body }),
);
export const forgeResolveComment = op(
  'forgeResolveComment',
  (repo: ForgeRepo, number: number, commentId: number, resolved: boolean) =>
    call('forge_resolve_comment', { repo, number, commentId, resolved }),
);
export const forgeListMembers = op('forgeListMembers', (repo: ForgeRepo) => call('forge_list_members', { repo }));
export const forgeListLabels = op('forgeListLabels', (repo: ForgeRepo) => call('forge_list_labels', { repo }));

// ---- AI assistant ------------------------------------------------------------------------------
// The four provider arguments are positional; any left undefined are taken from the settings at the
// moment of the request (the AI choice for that repository).

type AiPos = [provider?: string, bedrockRegion?: string, bedrockModel?: string, bedrockProfile?: string];

function aiArgs(path: string | undefined, [provider, bedrockRegion, bedrockModel, bedrockProfile]: AiPos) {
  const s = currentAiSelection(path);
  return {
    provider: provider ?? s.provider,
    bedrockRegion: bedrockRegion ?? s.bedrockRegion,
    bedrockModel: bedrockModel ?? s.bedrockModel,
    bedrockProfile: bedrockProfile ?? s.bedrockProfile,
  };
}

export const aiHasKey = op('aiHasKey', (provider: string) => call('ai_has_key', { provider }));
export const aiSetKey = op('aiSetKey', (provider: string, key: string) => call('ai_set_key', { provider, key }));
export const aiClearKey = op('aiClearKey', (provider: string) => call('ai_clear_key', { provider }));
export const aiTest = op('aiTest', (...pos: AiPos) => call('ai_test', aiArgs(undefined, pos)));
export const aiCommitMessage = op('aiCommitMessage', (path: string, files: string[], ...pos: AiPos) =>
  call('ai_commit_message', { path, files, ...aiArgs(path, pos) }),
);
export const aiGeneratePr = op('aiGeneratePr', (path: string, base: string, head: string, ...pos: AiPos) =>
  call('ai_generate_pr', { path, base, head, ...aiArgs(path, pos) }),
);
export const aiResolveConflict = op('aiResolveConflict', (path: string, file: string, ...pos: AiPos) =>
  call('ai_resolve_conflict', { path, file, ...aiArgs(path, pos) }),
);

/** A review with progress: the eighth argument is the progress callback, matched to this run by its id. */
export const aiGenerateReview = op(
  'aiGenerateReview',
  async (
    path: string,
    base: string,
    head: string,
    provider?: string,
    bedrockRegion?: string,
    bedrockModel?: string,
    bedrockProfile?: string,
    onProgress?: (p: ReviewProgress) => void,
  ) => {
    const selection = aiArgs(path, [provider, bedrockRegion, bedrockModel, bedrockProfile]);
    const token = makeRunId();
    const stop = await listenEvent('ai-review-progress', (p) => {
      if (p && p.token === token) onProgress?.({ phase: p.phase, files: p.files, findings: p.findings });
    });
    try {
      return await call('ai_generate_review', { path, base, head, ...selection, token });
    } finally {
      stop();
    }
  },
);
