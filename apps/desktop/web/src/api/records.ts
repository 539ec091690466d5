// The records the back end sends and reads, as JSON, and every command's arguments and result.
// Keys are the JSON keys exactly (camel case; the few snake-case keys are the back end's own).
// `Commands` is the protocol: operations.ts can only send what it lists and only gets what it says.

// ---- commits, refs and status -------------------------------------------------------------------

export type Oid = string;

export interface Signature {
  name: string;
  email: string;
  /** seconds since the epoch */
  time: number;
  offsetMinutes: number;
}

export interface Commit {
  oid: Oid;
  parents: Oid[];
  author: Signature;
  /** absent when equal to the author */
  committer?: Signature;
  summary: string;
  /** absent when empty (the graph lists summaries only) */
  message?: string;
}

export type RefKind = 'head' | 'local_branch' | 'remote_branch' | 'tag';

export interface RepoRef {
  /** full ref name, e.g. "refs/heads/main" */
  name: string;
  kind: RefKind;
  target: Oid;
  symbolicTarget: string | null;
  upstream: string | null;
  ahead: number | null;
  behind: number | null;
  upstreamGone: boolean;
  merged: boolean;
}

export type StatusCode =
  | 'unmodified'
  | 'modified'
  | 'type_changed'
  | 'added'
  | 'deleted'
  | 'renamed'
  | 'copied'
  | 'unmerged'
  | 'untracked'
  | 'ignored';

export interface FileStatus {
  path: string;
  origPath: string | null;
  index: StatusCode;
  worktree: StatusCode;
}

export interface Status {
  /** null while HEAD is detached */
  branch: string | null;
  upstream: string | null;
  ahead: number;
  behind: number;
  files: FileStatus[];
}

export interface RepoOverview {
  gitVersion: string;
  status: Status;
  /** the newest commits of HEAD, at most 20 */
  commits: Commit[];
}

// ---- diffs --------------------------------------------------------------------------------------

export type FileStatKind = 'added' | 'deleted' | 'renamed' | 'copied' | 'modified' | 'typechange' | 'unknown';

export interface FileStat {
  path: string;
  oldPath: string | null;
  status: FileStatKind;
  added: number;
  deleted: number;
  binary: boolean;
}

export interface DiffLine {
  kind: 'context' | 'added' | 'removed';
  content: string;
  oldLineno: number | null;
  newLineno: number | null;
}

export interface Hunk {
  oldStart: number;
  oldCount: number;
  newStart: number;
  newCount: number;
  header: string;
  lines: DiffLine[];
}

export interface FileDiff {
  path: string;
  oldPath: string | null;
  binary: boolean;
  hunks: Hunk[];
}

export interface CommitDiffStat {
  /** the first parent, or the empty tree for a root commit */
  base: string;
  files: FileStat[];
}

export interface BranchComparisonStat {
  ahead: Commit[];
  behind: Commit[];
  files: FileStat[];
}

// ---- the history graph --------------------------------------------------------------------------

/** The history filter; a field that is blank after trimming is not applied. */
export interface HistoryFilter {
  author: string;
  grep: string;
  path: string;
  since: string;
  until: string;
}

/** What the graph shows: a focus commit, branches left out, merges whose side run is folded. */
export interface GraphView {
  focus: string | null;
  hiddenBranches: string[];
  collapsed: string[];
}

export interface LayoutCommit {
  oid: Oid;
  row: number;
  lane: number;
}

export interface LayoutEdge {
  from: Oid;
  to: Oid;
  fromLane: number;
  toLane: number;
}

export interface FoldableSegment {
  merge: Oid;
  count: number;
  label: string;
  commits: Oid[];
}

export interface Layout {
  commits: LayoutCommit[];
  edges: LayoutEdge[];
  laneCount: number;
  foldable: FoldableSegment[];
}

export interface RepoGraph {
  defaultBranch: string;
  baseBranch: string;
  refs: RepoRef[];
  commits: Commit[];
  layout: Layout;
  omittedBranches: string[];
  strandedTips: Commit[];
}

// ---- merging, rebasing and transfer -------------------------------------------------------------

export interface MergePreview {
  clean: boolean;
  conflicts: string[];
  changes: boolean;
}

export type MergeOutcome =
  | { kind: 'fastForward'; new_head: Oid }
  | { kind: 'merged'; merge_commit: Oid }
  | { kind: 'conflicts'; files: string[] };

export type RebaseOutcome = { kind: 'completed'; new_head: Oid } | { kind: 'conflicts'; files: string[] };

export type RebaseAction = 'pick' | 'reword' | 'fixup' | 'squash' | 'drop';

export interface RebaseStep {
  oid: Oid;
  action: RebaseAction;
  newMessage: string | null;
}

export interface RebasePlan {
  onto: string;
  steps: RebaseStep[];
}

export interface FetchReport {
  upToDate: boolean;
}

export interface PullReport {
  upToDate: boolean;
  commits: number;
}

export interface PushReport {
  upToDate: boolean;
  newBranch: boolean;
  commits: number;
  branch: string;
}

export interface ForcePushPlan {
  branch: string;
  remote: string;
  remoteBranch: string;
  /** null when the remote branch does not exist */
  remoteOid: Oid | null;
  localOid: Oid;
  /** at most 200 of replacedTotal */
  replaced: Commit[];
  replacedTotal: number;
  pushed: Commit[];
  pushedTotal: number;
}

export interface ForcePushReport {
  branch: string;
  remote: string;
  remoteBranch: string;
  previousOid: Oid | null;
  newOid: Oid;
  /** how many commits the push replaced */
  replaced: number;
}

/** Where a force push is taken back to: sent beside "path" to repo_restore_remote_branch. */
export interface RestoreTarget {
  remote: string;
  remoteBranch: string;
  restoreOid: Oid;
  expectedCurrentOid: Oid;
}

// ---- conflicts ----------------------------------------------------------------------------------

export type ConflictOp = 'merge' | 'rebase' | 'cherryPick' | 'revert';

export interface ConflictState {
  op: ConflictOp;
  files: string[];
}

export type ConflictSegment =
  | { kind: 'context'; lines: string[] }
  | { kind: 'conflict'; ours: string[]; theirs: string[]; base?: string[]; ours_label: string; theirs_label: string };

export interface ConflictFile {
  path: string;
  segments: ConflictSegment[];
  resolved: boolean;
  binary: boolean;
}

// ---- undo ---------------------------------------------------------------------------------------

export type UndoAction =
  | { kind: 'restoreHead'; oid: Oid | null; keep_changes: boolean; at?: Oid }
  | { kind: 'resetMixed'; oid: Oid }
  | { kind: 'deleteBranch'; name: string; at?: Oid }
  | { kind: 'renameBranch'; from: string; to: string }
  | { kind: 'checkoutRef'; name: string }
  | { kind: 'sequence'; steps: UndoAction[] }
  | { kind: 'stashPop'; stash?: Oid }
  | { kind: 'restorePatch'; patch: string }
  | { kind: 'noop' };

/** What an undoable command answers; the page keeps it and sends the action back unchanged. */
export interface RecoveryPoint {
  label: string;
  action: UndoAction;
  undoable: boolean;
  expectHead?: Oid;
  /** catalogue key of the label, with args for its placeholders */
  key?: string;
  args?: Record<string, string>;
}

// ---- stash, tags, history tools -----------------------------------------------------------------

export interface StashEntry {
  /** "stash@{n}" */
  id: string;
  summary: string;
}

export interface Tag {
  name: string;
  annotated: boolean;
  /** short commit id */
  target: string;
  date: number | null;
  tagger: string;
  subject: string;
}

export interface BisectState {
  active: boolean;
  current: string;
  currentSummary: string;
  revsLeft: number | null;
  stepsLeft: number | null;
  /** empty until the first bad commit is known */
  badCommit: string;
  badSummary: string;
}

export interface BlameLine {
  /** all zeros for uncommitted lines */
  oid: Oid;
  lineNo: number;
  author: string;
  authorTime: number;
  summary: string;
  content: string;
}

export type ReflogKind =
  | 'am'
  | 'pull'
  | 'merge'
  | 'reset'
  | 'clone'
  | 'commit'
  | 'rebase'
  | 'revert'
  | 'branch'
  | 'checkout'
  | 'rewritten'
  | 'cherry-pick'
  | 'other';

export interface ReflogEntry {
  oid: Oid;
  /** "HEAD@{n}" */
  selector: string;
  message: string;
  time: number;
  kind: ReflogKind;
}

export interface TreeEntry {
  name: string;
  path: string;
  kind: 'blob' | 'tree' | 'submodule';
  size: number | null;
}

export interface FileBlob {
  path: string;
  text: string;
  binary: boolean;
  truncated: boolean;
  size: number;
}

export interface CodeMatch {
  path: string;
  line: number;
  text: string;
}

export interface Contributor {
  name: string;
  email: string;
  commits: number;
}

export interface ActivityBucket {
  start: number;
  commits: number;
}

export interface RepoInsights {
  totalCommits: number;
  contributorCount: number;
  branchCount: number;
  tagCount: number;
  firstCommit: number | null;
  lastCommit: number | null;
  contributors: Contributor[];
  activity: ActivityBucket[];
}

// ---- repository administration ------------------------------------------------------------------

export interface Remote {
  name: string;
  /** credentials inside an address are shown as "•••" */
  fetchUrl: string;
  pushUrl: string;
}

export interface Worktree {
  path: string;
  head: Oid;
  branch: string;
  detached: boolean;
  locked: boolean;
  bare: boolean;
}

export interface Submodule {
  path: string;
  url: string;
  sha: string;
  status: 'uptodate' | 'modified' | 'uninitialized' | 'conflict';
}

export interface LfsFile {
  path: string;
  oid: string;
  downloaded: boolean;
}

export interface LfsStatus {
  installed: boolean;
  patterns: string[];
  files: LfsFile[];
}

export interface TrustInfo {
  trusted: boolean;
  /** hook scripts present in the repository */
  hooks: string[];
  /** repository configuration keys the untrusted mode switches off */
  config: string[];
}

export interface SshKey {
  name: string;
  path: string;
}

/** The page's own journal of one repository, kept natively as JSON text. */
export interface Journal {
  undoStack: RecoveryPoint[];
  draftMessage: string;
  hiddenBranches: string[];
}

// ---- hosting services ---------------------------------------------------------------------------

export interface ForgeRepo {
  baseUrl: string;
  owner: string;
  name: string;
}

export type Mergeability = 'unknown' | 'clean' | 'blocked' | 'conflicts' | 'behind' | 'draft';

export interface ForgeLabel {
  name: string;
  color: string;
}

export interface PullRequest {
  number: number;
  title: string;
  body: string;
  /** the service's word ("open", "closed"), or "merged" */
  state: string;
  author: string;
  baseBranch: string;
  headBranch: string;
  draft: boolean;
  merged: boolean;
  createdAt: string;
  mergeability: Mergeability;
  mergeBlockers: string[];
  labels: ForgeLabel[];
  requestedReviewers: string[];
}

export interface PullPage {
  items: PullRequest[];
  hasMore: boolean;
  total: number | null;
}

export interface PullQuery {
  state: 'open' | 'closed' | 'all';
  search?: string | null;
  sort?: 'created' | 'updated';
  direction?: 'asc' | 'desc';
  page: number;
  perPage: number;
}

export interface PullQuerySupport {
  sort: boolean;
  search: boolean;
}

export interface NewPull {
  title: string;
  body: string;
  base: string;
  head: string;
  draft: boolean;
  reviewers: string[];
  labels: string[];
}

export type MergeMethod = 'merge' | 'squash' | 'rebase';
export type ReviewState = 'comment' | 'approve' | 'request_changes';

export interface Review {
  author: string;
  state: string;
  body: string;
  createdAt: string;
}

export interface InlineComment {
  id: number;
  author: string;
  file: string;
  line: number;
  startLine: number | null;
  side: 'old' | 'new';
  body: string;
  resolved: boolean;
  pending: boolean;
  parentId: number | null;
  suggestion: string;
  createdAt: string;
}

export interface PullConversation {
  reviews: Review[];
  inlineComments: InlineComment[];
  canWrite: boolean;
}

export interface ForgeCheck {
  name: string;
  status: string;
  description: string | null;
  url: string | null;
}

export interface ForgeMember {
  login: string;
  name: string | null;
}

export interface ForgeBranch {
  name: string;
  sha: string;
  ahead: number | null;
  behind: number | null;
}

/** Read from the service with its own snake-case keys. */
export interface ForgeComparison {
  status: string;
  ahead_by: number;
  behind_by: number;
  total_commits: number;
}

export interface ForgeFileChange {
  path: string;
  status: string;
  additions: number;
  deletions: number;
  previousPath: string | null;
}

export interface ForgeCommitComment {
  id: number;
  author: string;
  body: string;
  createdAt: string;
}

export interface ForgeCommitDetail {
  sha: string;
  message: string;
  authorName: string;
  authorEmail: string;
  authoredAt: string;
  parents: string[];
  additions: number;
  deletions: number;
  files: ForgeFileChange[];
  comments: ForgeCommitComment[];
}

export interface ForgeBlameLine {
  sha: string;
  short: string;
  author: string;
  date: string;
  summary: string;
  line_no: number;
  content: string;
}

export interface ForgeBlame {
  lines: ForgeBlameLine[];
}

export type CloneProvider = 'github' | 'gitlab' | 'halvane';

export interface RemoteRepo {
  fullName: string;
  name: string;
  cloneUrl: string;
  description: string | null;
  private: boolean;
}

// ---- AI assistant -------------------------------------------------------------------------------

export type AiProvider = 'deepseek' | 'openai' | 'bedrock';

/** The provider choice every AI command carries. */
export interface AiSelection {
  provider: string;
  bedrockRegion: string;
  bedrockModel: string;
  bedrockProfile: string;
}

export interface PrDraft {
  title: string;
  body: string;
}

export interface ExcerptLine {
  sign: ' ' | '+' | '-';
  oldLineno: number | null;
  newLineno: number | null;
  content: string;
}

export interface ReviewDraft {
  file: string | null;
  line: number | null;
  side: 'old' | 'new' | null;
  body: string;
  rationale: string;
  confidence: string;
  category: string;
  evidence: string;
  excerpt: ExcerptLine[];
  anchorIndex: number | null;
  inDiff: boolean;
}

export interface ReviewResult {
  drafts: ReviewDraft[];
  files: number;
  omitted: number;
  rawFindings: number;
  dropped: number;
  unsure: number;
  verified: boolean;
  elapsedMs: number;
}

export interface HunkResolution {
  index: number;
  code: string;
  rationale: string;
  confidence: string;
}

// ---- events -------------------------------------------------------------------------------------

/** "repo-fs-changed": what changed in the watched repository, up to until_ms. */
export interface FsChange {
  git_dir: boolean;
  worktree: boolean;
  index: boolean;
  until_ms: number;
}

export interface CloneProgress {
  phase: string;
  percent: number;
}

export interface ReviewProgress {
  phase: string;
  files: number | null;
  findings: number | null;
}

export interface Events {
  'repo-fs-changed': FsChange;
  'clone-progress': CloneProgress & { token: string };
  'ai-review-progress': ReviewProgress & { token: string };
  'update-progress':
    | { event: 'Started'; data: { contentLength?: number } }
    | { event: 'Progress'; data: { chunkLength?: number } }
    | { event: 'Finished' };
}

// ---- every command: its argument object and its result ------------------------------------------

type P = { path: string };
type Cmd<A, R> = { args: A; result: R };
type Ai = AiSelection;

export interface Commands {
  // opening, status and graph
  repo_root: Cmd<P, string>;
  repo_init: Cmd<{ dest: string }, string>;
  repo_overview: Cmd<P, RepoOverview>;
  repo_status: Cmd<P, Status>;
  repo_graph: Cmd<
    P & { limit: number; focus: string | null; collapsed: string[]; hiddenBranches: string[]; filter: HistoryFilter | null },
    RepoGraph
  >;
  repo_head_oid: Cmd<P, Oid | null>;
  repo_ref_oid: Cmd<P & { rev: string }, Oid | null>;
  repo_commit_message: Cmd<P & { oid: string }, string>;
  repo_commit_diff_stat: Cmd<P & { oid: string }, CommitDiffStat>;
  repo_clone: Cmd<{ url: string; dest: string; token: string }, string>;
  repo_clone_cancel: Cmd<{ token: string }, null>;
  repo_watch: Cmd<P, number>;
  repo_unwatch: Cmd<{ token: number }, null>;
  // working tree, commits and undo
  repo_stage: Cmd<P & { files: string[] }, null>;
  repo_unstage: Cmd<P & { files: string[] }, null>;
  repo_discard: Cmd<P & { files: string[] }, RecoveryPoint>;
  repo_diff: Cmd<P & { file: string; staged: boolean; context: number | null }, FileDiff>;
  repo_stage_lines: Cmd<P & { file: string; hunkIndex: number; selected: number[]; unstage: boolean }, null>;
  repo_discard_lines: Cmd<P & { file: string; hunkIndex: number; selected: number[] }, RecoveryPoint>;
  repo_commit: Cmd<P & { message: string }, RecoveryPoint>;
  repo_amend: Cmd<P & { message: string }, RecoveryPoint>;
  repo_reword: Cmd<P & { message: string }, RecoveryPoint>;
  repo_uncommit: Cmd<P & { to: string }, RecoveryPoint>;
  repo_undo: Cmd<P & { action: UndoAction; expectHead: string | null }, null>;
  // branches, merging, rebasing and comparison
  repo_create_branch: Cmd<P & { name: string; checkout: boolean; from: string }, RecoveryPoint>;
  repo_checkout: Cmd<P & { refname: string }, RecoveryPoint>;
  repo_checkout_force: Cmd<P & { refname: string }, null>;
  repo_rename_branch: Cmd<P & { old: string; newName: string }, RecoveryPoint>;
  repo_delete_branch: Cmd<P & { name: string }, null>;
  branch_merged: Cmd<P & { name: string }, boolean>;
  repo_merge: Cmd<P & { source: string }, MergeOutcome>;
  repo_merge_into: Cmd<P & { target: string; source: string }, MergeOutcome>;
  repo_merge_preview_into: Cmd<P & { target: string; source: string }, MergePreview>;
  repo_fast_forward: Cmd<P & { branch: string }, null>;
  repo_rebase_branch_onto: Cmd<P & { branch: string; onto: string }, [RebaseOutcome, RecoveryPoint | null]>;
  repo_rebase: Cmd<P & { plan: RebasePlan }, RebaseOutcome>;
  repo_cherry_pick_opts: Cmd<
    P & { oid: string; recordOrigin: boolean; noCommit: boolean },
    [MergeOutcome, RecoveryPoint | null]
  >;
  repo_fork_base: Cmd<P & { branch: string }, string | null>;
  repo_compare_stat: Cmd<P & { base: string; head: string }, BranchComparisonStat>;
  repo_diff_files: Cmd<P & { base: string; head: string; paths: string[] }, FileDiff[]>;
  // tags
  repo_tags: Cmd<P, Tag[]>;
  repo_create_tag: Cmd<P & { name: string; target: string; message: string }, null>;
  repo_delete_tag: Cmd<P & { name: string }, null>;
  repo_push_tag: Cmd<P & { name: string }, null>;
  // conflicts
  repo_conflict_state: Cmd<P, ConflictState | null>;
  repo_conflict_file: Cmd<P & { file: string }, ConflictFile>;
  repo_resolve_conflict: Cmd<P & { file: string; content: string }, null>;
  repo_resolve_conflict_side: Cmd<P & { file: string; takeTheirs: boolean }, null>;
  repo_conflict_continue: Cmd<P, MergeOutcome>;
  repo_conflict_abort: Cmd<P, null>;
  // stash
  repo_stash_list: Cmd<P, StashEntry[]>;
  repo_stash_push: Cmd<P & { message: string; includeUntracked: boolean }, RecoveryPoint>;
  repo_stash_apply: Cmd<P & { index: number }, null>;
  repo_stash_pop: Cmd<P & { index: number }, null>;
  repo_stash_drop: Cmd<P & { index: number }, null>;
  repo_stash_show: Cmd<P & { index: number }, FileDiff[]>;
  // remotes and transfer
  repo_remotes: Cmd<P, Remote[]>;
  repo_remote_add: Cmd<P & { name: string; url: string }, null>;
  repo_remote_rename: Cmd<P & { old: string; new: string }, null>;
  repo_remote_remove: Cmd<P & { name: string }, null>;
  repo_remote_set_url: Cmd<P & { name: string; url: string }, null>;
  repo_remote_prune: Cmd<P & { name: string }, null>;
  repo_fetch: Cmd<P, FetchReport>;
  repo_pull: Cmd<P, [MergeOutcome, RecoveryPoint | null, PullReport]>;
  repo_push: Cmd<P, PushReport>;
  repo_push_branch: Cmd<P & { branch: string }, null>;
  repo_force_push_plan: Cmd<P, ForcePushPlan>;
  repo_force_push: Cmd<P & { expectedRemoteOid: string }, ForcePushReport>;
  repo_restore_remote_branch: Cmd<P & RestoreTarget, null>;
  ssh_keys: Cmd<Record<string, never>, SshKey[]>;
  repo_transport_ssh_get: Cmd<P, string | null>;
  repo_transport_ssh_set: Cmd<P & { keyPath: string | null }, null>;
  // history tools
  repo_blame: Cmd<P & { file: string }, BlameLine[]>;
  repo_file_history: Cmd<P & { file: string; limit: number }, Commit[]>;
  repo_file_diff_at: Cmd<P & { oid: string; file: string }, FileDiff>;
  repo_reflog: Cmd<P & { limit: number }, ReflogEntry[]>;
  repo_reflog_restore: Cmd<P & { oid: string }, RecoveryPoint>;
  repo_search_code: Cmd<P & { query: string; rev: string; limit: number }, CodeMatch[]>;
  repo_list_tree: Cmd<P & { rev: string; treePath: string }, TreeEntry[]>;
  repo_read_blob: Cmd<P & { rev: string; treePath: string }, FileBlob>;
  repo_insights: Cmd<P, RepoInsights>;
  // repository administration
  repo_submodules: Cmd<P, Submodule[]>;
  repo_submodule_update: Cmd<P & { sub: string | null; init: boolean; recursive: boolean }, null>;
  repo_gitignore_read: Cmd<P, string>;
  repo_gitignore_write: Cmd<P & { content: string }, null>;
  repo_gitignore_add: Cmd<P & { pattern: string }, boolean>;
  repo_bisect_status: Cmd<P, BisectState>;
  repo_bisect_start: Cmd<P & { good: string; bad: string }, BisectState>;
  repo_bisect_mark: Cmd<P & { bad: boolean }, BisectState>;
  repo_bisect_skip: Cmd<P, BisectState>;
  repo_bisect_reset: Cmd<P, null>;
  repo_lfs_status: Cmd<P, LfsStatus>;
  repo_worktrees: Cmd<P, Worktree[]>;
  repo_worktree_add: Cmd<P & { wtPath: string; branch: string; create: boolean }, null>;
  repo_worktree_remove: Cmd<P & { wtPath: string; force: boolean }, null>;
  repo_config_get: Cmd<P & { key: string }, string | null>;
  repo_config_set: Cmd<P & { key: string; value: string }, null>;
  repo_config_unset: Cmd<P & { key: string }, null>;
  // shell, identity, journal and trust
  identity_get: Cmd<Record<string, never>, [string | null, string | null]>;
  identity_set: Cmd<{ name: string; email: string }, null>;
  journal_save: Cmd<P & { data: string }, null>;
  journal_load: Cmd<P, string | null>;
  journal_clear: Cmd<P, null>;
  repo_reveal: Cmd<P, null>;
  repo_open_terminal: Cmd<P, null>;
  open_external: Cmd<{ url: string }, null>;
  repo_trust_info: Cmd<P, TrustInfo>;
  repo_set_trust: Cmd<P & { trusted: boolean }, null>;
  trust_list: Cmd<Record<string, never>, string[]>;
  // hosting services
  forge_repo: Cmd<P, ForgeRepo | null>;
  forge_capabilities: Cmd<{ repo: ForgeRepo }, string[]>;
  forge_has_token: Cmd<{ baseUrl: string }, boolean>;
  forge_set_token: Cmd<{ baseUrl: string; token: string }, null>;
  forge_clear_token: Cmd<{ baseUrl: string }, null>;
  provider_list_repos: Cmd<{ provider: string; host: string }, RemoteRepo[]>;
  forge_list_pulls: Cmd<{ repo: ForgeRepo }, PullRequest[]>;
  forge_list_pulls_page: Cmd<{ repo: ForgeRepo; query: PullQuery }, PullPage>;
  forge_pull_query_support: Cmd<{ repo: ForgeRepo }, PullQuerySupport>;
  forge_get_pull: Cmd<{ repo: ForgeRepo; number: number }, PullRequest>;
  forge_get_conversation: Cmd<{ repo: ForgeRepo; number: number }, PullConversation>;
  forge_list_checks: Cmd<{ repo: ForgeRepo; number: number }, ForgeCheck[]>;
  forge_compare: Cmd<{ repo: ForgeRepo; base: string; head: string }, ForgeComparison>;
  forge_list_branches: Cmd<{ repo: ForgeRepo }, ForgeBranch[]>;
  forge_blame: Cmd<{ repo: ForgeRepo; reference: string; path: string }, ForgeBlame>;
  forge_commit_detail: Cmd<{ repo: ForgeRepo; sha: string }, ForgeCommitDetail>;
  forge_add_commit_comment: Cmd<{ repo: ForgeRepo; sha: string; body: string }, ForgeCommitComment>;
  forge_pull_diff_stat: Cmd<P & { base: string; head: string }, FileStat[]>;
  forge_pull_diff_files: Cmd<P & { base: string; head: string; paths: string[] }, FileDiff[]>;
  forge_create_pull: Cmd<{ repo: ForgeRepo; new: NewPull }, PullRequest>;
  forge_update_pull: Cmd<{ repo: ForgeRepo; number: number; title: string; body: string }, PullRequest>;
  pr_template: Cmd<P, string | null>;
  forge_request_reviewers: Cmd<{ repo: ForgeRepo; number: number; reviewers: string[] }, PullRequest>;
  forge_set_pull_labels: Cmd<{ repo: ForgeRepo; number: number; labels: string[] }, PullRequest>;
  forge_retarget_pull: Cmd<{ repo: ForgeRepo; number: number; base: string }, PullRequest>;
  forge_submit_review: Cmd<{ repo: ForgeRepo; number: number; state: ReviewState; body: string }, null>;
  forge_merge_pull: Cmd<{ repo: ForgeRepo; number: number; method: MergeMethod }, null>;
  forge_set_pull_draft: Cmd<{ repo: ForgeRepo; number: number; draft: boolean }, PullRequest>;
  forge_comment_line: Cmd<
    {
      repo: ForgeRepo;
      number: number;
      path: string;
      line: number;
      startLine: number | null;
      side: 'old' | 'new';
      body: string;
    },
    InlineComment
  >;
  forge_reply_comment: Cmd<{ repo: ForgeRepo; number: number; commentId: number; body: string }, InlineComment>;
  forge_resolve_comment: Cmd<{ repo: ForgeRepo; number: number; commentId: number; resolved: boolean }, null>;
  forge_list_members: Cmd<{ repo: ForgeRepo }, ForgeMember[]>;
  forge_list_labels: Cmd<{ repo: ForgeRepo }, ForgeLabel[]>;
  // AI assistant
  ai_has_key: Cmd<{ provider: string }, boolean>;
  ai_set_key: Cmd<{ provider: string; key: string }, null>;
  ai_clear_key: Cmd<{ provider: string }, null>;
  ai_test: Cmd<Ai, string>;
  ai_commit_message: Cmd<P & { files: string[] } & Ai, string>;
  ai_generate_pr: Cmd<P & { base: string; head: string } & Ai, PrDraft>;
  ai_generate_review: Cmd<P & { base: string; head: string; token: string } & Ai, ReviewResult>;
  ai_resolve_conflict: Cmd<P & { file: string } & Ai, HunkResolution[]>;
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];
