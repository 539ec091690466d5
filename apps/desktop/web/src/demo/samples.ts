// Sample repository for the browser demo: a history with a merged feature branch, refs, a working
// tree with changes, diffs, and the smaller samples the tool dialogs read.
import type {
  BisectState, BlameLine, CodeMatch, Commit, ConflictFile, FileDiff, ForgeRepo, Layout, LfsStatus, ReflogEntry,
  RepoGraph, RepoRef, Remote, SshKey, StashEntry, Status, Submodule, Tag, TreeEntry, Worktree,
} from '../api/records';

const END = 1797500000; // a fixed "now" for the sample dates
const PEOPLE = [
  { name: 'Ingrid Solberg', email: 'ingrid@tarnvik.dev' },
  { name: '李娜', email: 'li.na@tarnvik.dev' },
  { name: 'Tomas Eklund', email: 'tomas@tarnvik.dev' },
  { name: 'Amara Okafor', email: 'amara@tarnvik.dev' },
];
const SUMMARIES = [
  'Render the lane graph with cached edge paths', 'Fix off-by-one in the hunk header parser', 'Add Simplified Chinese catalogue',
  'Stage single lines from the diff viewer', 'Speed up status on large work trees', 'Keep the undo stack across restarts',
  'Guard force pushes with a lease', 'Show ahead and behind counts per branch', 'Explain blocked checkouts', 'Merge branch \'feature/palette\'',
  'Palette: rank prefix matches first', 'Palette: remember recent commands', 'Add the command palette', 'Watch the repository for changes',
  'Tidy the toolbar spacing', 'Bump the minimum git version to 2.39', 'Read stashes with their untracked files', 'Draw ref chips on the graph',
  'Handle detached HEAD in the top bar', '修复中文文件名的显示', 'Add keyboard shortcuts for fetch, pull and push', 'Initial layout of the workspace',
  'Clone wizard with progress', 'Start page with recent repositories', 'Themes: 45 palettes', 'Back-end client with typed errors',
  'Open repositories from sub-folders', 'Journal per repository', 'Settings dialog', 'First commit',
];

function oidOf(i: number): string {
  let h = (i + 1) * 2654435761;
  let s = '';
  while (s.length < 40) {
    h = (h ^ (h >>> 13)) * 1274126177;
    s += ((h >>> 0) % 0xffffffff).toString(16).padStart(8, '0');
  }
  return s.slice(0, 40);
}

// Rows 10-12 are the feature branch, merged by row 9.
const FEATURE = new Set([10, 11, 12]);
export const COMMITS: Commit[] = SUMMARIES.map((summary, i) => {
  const who = PEOPLE[i % PEOPLE.length];
  const time = END - i * 26000 - (i % 3) * 3100;
  let parents: string[];
  if (i === SUMMARIES.length - 1) parents = [];
  else if (i === 9) parents = [oidOf(13), oidOf(10)];
  else if (i === 12) parents = [oidOf(14)];
  else if (i === 13) parents = [oidOf(14)];
  else parents = [oidOf(i + 1)];
  return {
    oid: oidOf(i),
    parents,
    author: { ...who, time, offsetMinutes: 60 },
    committer: { ...who, time, offsetMinutes: 60 },
    summary,
    message: `${summary}\n`,
  } as Commit;
});

function linearLayout(commits: Commit[], lanes: (i: number) => number): Layout {
  const row = new Map(commits.map((c, i) => [c.oid, i]));
  const edges = commits.flatMap((c, i) =>
    c.parents.filter((p) => row.has(p)).map((p) => ({ from: c.oid, to: p, fromLane: lanes(i), toLane: lanes(row.get(p)!) })),
  );
  return {
    commits: commits.map((c, i) => ({ oid: c.oid, row: i, lane: lanes(i) })),
    edges,
    laneCount: commits.length ? Math.max(...commits.map((_, i) => lanes(i))) + 1 : 0,
    foldable: [],
  } as Layout;
}

// The merge at row 9 can fold its side run away; the folded layout keeps the segment so it can open again.
const FEATURE_RUN = { merge: oidOf(9), count: FEATURE.size, label: 'feature/palette', commits: [...FEATURE].map(oidOf) };
export const LAYOUT = { ...linearLayout(COMMITS, (i) => (FEATURE.has(i) ? 1 : 0)), foldable: [FEATURE_RUN] };
export const FOLDED_LAYOUT = { ...linearLayout(COMMITS.filter((_, i) => !FEATURE.has(i)), () => 0), foldable: [FEATURE_RUN] };

const ref = (name: string, kind: RepoRef['kind'], target: string, extra: Partial<RepoRef> = {}): RepoRef => ({
  name, kind, target, symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false, ...extra,
});

export const REFS: RepoRef[] = [
  ref('HEAD', 'head', oidOf(0), { symbolicTarget: 'refs/heads/feature/workspace' }),
  ref('refs/heads/feature/workspace', 'local_branch', oidOf(0), { upstream: 'refs/remotes/origin/feature/workspace', ahead: 2, behind: 0 }),
  ref('refs/heads/main', 'local_branch', oidOf(2), { upstream: 'refs/remotes/origin/main', ahead: 0, behind: 1, merged: true }),
  ref('refs/heads/feature/palette', 'local_branch', oidOf(10), { merged: true }),
  ref('refs/heads/fix/文件名', 'local_branch', oidOf(19), { merged: true }),
  ref('refs/remotes/origin/HEAD', 'remote_branch', oidOf(1), { symbolicTarget: 'refs/remotes/origin/main' }),
  ref('refs/remotes/origin/main', 'remote_branch', oidOf(1)),
  ref('refs/remotes/origin/feature/workspace', 'remote_branch', oidOf(2)),
  ref('refs/tags/v0.3.0', 'tag', oidOf(5)),
  ref('refs/tags/v0.2.0', 'tag', oidOf(15)),
];

export function sampleGraph(commits: Commit[] = COMMITS, layout: Layout = LAYOUT): RepoGraph {
  return {
    defaultBranch: 'main', baseBranch: 'main', refs: REFS, commits, layout, omittedBranches: [], strandedTips: [],
  } as RepoGraph;
}

export const LAYOUT_VARIANTS: Record<string, { commits: Commit[]; layout: Layout }> = {
  [`collapsed:${oidOf(9)}`]: { commits: COMMITS.filter((_, i) => !FEATURE.has(i)), layout: FOLDED_LAYOUT },
  [`focus:${oidOf(10)}`]: { commits: COMMITS.slice(10), layout: linearLayout(COMMITS.slice(10), () => 0) },
};

export const STATUS: Status = {
  branch: 'feature/workspace',
  upstream: 'origin/feature/workspace',
  ahead: 2,
  behind: 0,
  files: [
    { path: 'apps/desktop/web/src/app/AppRoot.tsx', origPath: null, index: 'modified', worktree: 'unmodified' },
    { path: 'apps/desktop/web/src/app/TopBar.tsx', origPath: null, index: 'modified', worktree: 'modified' },
    { path: 'docs/ARCHITECTURE.md', origPath: null, index: 'unmodified', worktree: 'modified' },
    { path: 'docs/文档/说明.md', origPath: null, index: 'unmodified', worktree: 'untracked' },
    { path: 'scripts/old-setup.sh', origPath: null, index: 'unmodified', worktree: 'deleted' },
  ],
} as Status;

const line = (kind: 'context' | 'added' | 'removed', content: string, o: number | null, n: number | null) => ({ kind, content, oldLineno: o, newLineno: n });

export const DIFFS: FileDiff[] = [
  {
    path: 'apps/desktop/web/src/app/TopBar.tsx', oldPath: null, binary: false,
    hunks: [{ oldStart: 12, oldCount: 4, newStart: 12, newCount: 5, header: '@@ -12,4 +12,5 @@ export function TopBar', lines: [
      line('context', '  const repoName = name(p);', 12, 12), line('removed', '  return <Bar />;', 13, null),
      line('added', '  const branch = p.branch ?? null;', null, 13), line('added', '  return <Bar branch={branch} />;', null, 14),
      line('context', '}', 14, 15),
    ] }],
  },
  {
    path: 'docs/ARCHITECTURE.md', oldPath: null, binary: false,
    hunks: [{ oldStart: 1, oldCount: 2, newStart: 1, newCount: 3, header: '@@ -1,2 +1,3 @@', lines: [
      line('context', '# Architecture', 1, 1), line('added', 'The page keeps one session per window.', null, 2), line('context', '', 2, 3),
    ] }],
  },
  {
    path: 'docs/文档/说明.md', oldPath: null, binary: false,
    hunks: [{ oldStart: 0, oldCount: 0, newStart: 1, newCount: 2, header: '@@ -0,0 +1,2 @@', lines: [line('added', '# 说明', null, 1), line('added', '演示用的中文文件。', null, 2)] }],
  },
];

export const REMOTES: Remote[] = [{ name: 'origin', fetchUrl: 'https://halvane.example/tarnvik/tarnvik.git', pushUrl: 'https://halvane.example/tarnvik/tarnvik.git' } as Remote];
export const STASHES: StashEntry[] = [
  { index: 0, id: 'stash@{0}', summary: 'On main: Tarnvik: before switching to feature/workspace' } as unknown as StashEntry,
];
export const TAGS: Tag[] = [
  { name: 'v0.3.0', annotated: true, target: oidOf(5).slice(0, 7), date: END - 5 * 26000, tagger: 'Ingrid Solberg', subject: 'Release 0.3.0' } as Tag,
  { name: 'v0.2.0', annotated: false, target: oidOf(15).slice(0, 7), date: END - 15 * 26000, tagger: '', subject: '' } as Tag,
];
export const SUBMODULES: Submodule[] = [{ path: 'vendor/icons', url: 'https://halvane.example/tarnvik/icons.git', sha: oidOf(40), status: 'modified' }];
export const WORKTREES: Worktree[] = [{ path: '~/demo/tarnvik', head: oidOf(0), branch: 'feature/workspace', detached: false, locked: false, bare: false }];
export const GITIGNORE = 'node_modules/\nbuild/\n*.log\n';
export const BLAME: BlameLine[] = COMMITS.slice(0, 6).map((c, i) => ({ oid: c.oid, lineNo: i + 1, author: c.author.name, authorTime: c.author.time, summary: c.summary, content: `line ${i + 1}` }) as BlameLine);
export const REFLOG: ReflogEntry[] = COMMITS.slice(0, 8).map((c, i) => ({ oid: c.oid, selector: `HEAD@{${i}}`, message: `commit: ${c.summary}`, time: c.author.time, kind: 'commit' }) as ReflogEntry);
export const TREE: Record<string, TreeEntry[]> = {
  '': [
    { name: 'apps', path: 'apps', kind: 'tree', size: null },
    { name: 'docs', path: 'docs', kind: 'tree', size: null },
    { name: 'README.md', path: 'README.md', kind: 'blob', size: 812 },
  ],
  docs: [{ name: 'ARCHITECTURE.md', path: 'docs/ARCHITECTURE.md', kind: 'blob', size: 2048 }],
};
export const FILES: Record<string, string> = { 'README.md': '# Tarnvik\n\nA desktop git client.\n' };
export const CODE_MATCHES: CodeMatch[] = [
  { path: 'apps/desktop/web/src/app/AppRoot.tsx', line: 12, text: 'export function AppRoot() {' },
  { path: 'docs/ARCHITECTURE.md', line: 3, text: 'The page keeps one session per window.' },
];
export const LFS: LfsStatus = { installed: true, patterns: ['*.psd'], files: [] };
export const SSH_KEYS: SshKey[] = [{ name: 'id_ed25519', path: '~/.ssh/id_ed25519' } as SshKey];
export const CONFLICT_FILES = ['apps/desktop/web/src/app/TopBar.tsx'];
export const CONFLICT_RECORD: ConflictFile = {
  path: CONFLICT_FILES[0], binary: false, resolved: false,
  segments: [
    { kind: 'context', lines: ['export function TopBar({ branch }: { branch: string }) {', '  const theme = useTheme();'] },
    { kind: 'conflict', ours: ['  const label = branch;'], theirs: ['  const label = shorten(branch, 32);', '  const title = branch;'], base: ['  const label = branch.trim();'], ours_label: 'HEAD', theirs_label: 'feature/palette' },
    { kind: 'context', lines: ['  return (', '    <header>'] },
    { kind: 'conflict', ours: ['      <Chip label={label} />'], theirs: ['      <Chip label={label} title={title} />'], base: ['      <Chip label={label} />'], ours_label: 'HEAD', theirs_label: 'feature/palette' },
    { kind: 'context', lines: ['    </header>', '  );', '}'] },
  ],
};
export const BISECT_STEPS: BisectState[] = [3, 1, 0].map((revs, i) => ({
  active: true, current: oidOf(4 + i), currentSummary: COMMITS[4 + i].summary, revsLeft: revs, stepsLeft: [2, 1, 0][i], badCommit: '', badSummary: '',
}) as BisectState).concat([{ active: true, current: '', currentSummary: '', revsLeft: 0, stepsLeft: 0, badCommit: oidOf(6), badSummary: COMMITS[6].summary } as BisectState]);
export const FORGE_REPO: ForgeRepo = { baseUrl: 'https://halvane.example', owner: 'tarnvik', name: 'tarnvik' } as ForgeRepo;
export const PROVIDER_REPOS: Record<string, unknown[]> = {
  github: [{ name: 'tarnvik', fullName: 'ingrid/tarnvik', cloneUrl: 'https://github.example/ingrid/tarnvik.git', private: false }],
  gitlab: [],
  halvane: [{ name: 'tarnvik', fullName: 'tarnvik/tarnvik', cloneUrl: 'https://halvane.example/tarnvik/tarnvik.git', private: true }],
};
export const SAMPLE_END = END;
