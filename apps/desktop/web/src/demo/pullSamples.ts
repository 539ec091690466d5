// Sample pull requests of the demo back end: descriptions with task lists and links, checks, a conversation
// with inline threads, a template and a review result with findings.
import type { ForgeBranch, ForgeCheck, ForgeCommitComment, PullConversation, PullRequest, ReviewResult } from '../api/records';

const pr = (p: Partial<PullRequest> & Pick<PullRequest, 'number' | 'title'>): PullRequest => ({
  body: '',
  state: 'open',
  author: 'ingrid',
  baseBranch: 'main',
  headBranch: 'feature/workspace',
  draft: false,
  merged: false,
  createdAt: '2026-12-10T09:00:00Z',
  mergeability: 'clean',
  mergeBlockers: [],
  labels: [],
  requestedReviewers: [],
  ...p,
});

export const DEMO_PULLS: PullRequest[] = [
  pr({
    number: 42,
    title: 'Workspace: top bar and start page',
    body: [
      '## Summary',
      '',
      'Adds the **top bar** and the start page, and keeps one session per window. See the [design notes](https://halvane.example/tarnvik/tarnvik/wiki/Workspace).',
      '',
      '## Checklist',
      '',
      '- [x] Light and dark themes',
      '- [ ] Chinese catalogue',
      '- [ ] Screenshots at the smallest size',
      '',
      '<script>alert("never runs")</script>',
    ].join('\n'),
    requestedReviewers: ['li.na'],
    labels: [
      { name: 'ui', color: '5b8cff' },
      { name: 'needs review', color: 'fbca04' },
    ],
    mergeability: 'blocked',
    mergeBlockers: ['1 approving review is required'],
  }),
  pr({ number: 44, title: '分支抽屉：拉取请求列表', author: 'li.na', headBranch: 'feature/drawer-pulls', draft: true, mergeability: 'draft', createdAt: '2026-12-12T09:00:00Z' }),
  pr({ number: 43, title: 'History: folding of merged side branches in the lane graph', author: 'tomas', headBranch: 'feature/fold', createdAt: '2026-12-11T09:00:00Z', labels: [{ name: 'graph', color: '0e8a16' }] }),
  pr({ number: 41, title: 'Command palette', state: 'closed', merged: true, author: 'tomas', headBranch: 'feature/palette', createdAt: '2026-12-01T09:00:00Z', mergeability: 'unknown' }),
  pr({ number: 39, title: 'Experimental: remote-first clone', state: 'closed', author: 'li.na', headBranch: 'spike/clone', createdAt: '2026-11-20T09:00:00Z', mergeability: 'unknown' }),
];

export const DEMO_CHECKS: ForgeCheck[] = [
  { name: 'build (debian-12)', status: 'success', description: 'Build and unit tests passed in 6m 12s', url: 'https://halvane.example/tarnvik/tarnvik/checks/1' },
  { name: 'browser tests', status: 'in_progress', description: 'Running…', url: null },
  { name: 'lint', status: 'success', description: null, url: null },
];

export const DEMO_CONVERSATION: PullConversation = {
  canWrite: true,
  reviews: [
    { author: 'li.na', state: 'comment', body: 'Looks good overall — one question about the branch chip.', createdAt: '2026-12-10T11:00:00Z' },
    { author: 'tomas', state: 'approve', body: '', createdAt: '2026-12-10T12:00:00Z' },
  ],
  inlineComments: [
    {
      id: 501, author: 'li.na', file: 'apps/desktop/web/src/app/TopBar.tsx', line: 13, startLine: null, side: 'new',
      body: 'Should a detached head show the short id here?', resolved: false, pending: false, parentId: null, suggestion: '', createdAt: '2026-12-10T11:05:00Z',
    },
    {
      id: 502, author: 'ingrid', file: 'apps/desktop/web/src/app/TopBar.tsx', line: 13, startLine: null, side: 'new',
      body: 'Yes — `HEAD` plus the first 7 characters.', resolved: false, pending: false, parentId: 501, suggestion: '', createdAt: '2026-12-10T11:20:00Z',
    },
  ],
};

export const DEMO_TEMPLATE = ['## Description', '', '<!-- What does this change and why? -->', '', '## Changes', '', '## Checklist', '', '- [ ] Tests', '- [ ] Screenshots', ''].join('\n');

export const DEMO_REVIEW: ReviewResult = {
  files: 3,
  omitted: 0,
  rawFindings: 3,
  dropped: 1,
  unsure: 0,
  verified: true,
  elapsedMs: 41000,
  drafts: [
    {
      file: 'apps/desktop/web/src/app/TopBar.tsx', line: 13, side: 'new', inDiff: true,
      body: '`p.branch ?? null` hides an empty branch name as a branch called "". Use `p.branch || null`.',
      rationale: 'An unborn branch reports an empty name; the chip would render blank.',
      confidence: 'high', category: 'bug', evidence: '',
      excerpt: [
        { sign: ' ', oldLineno: 12, newLineno: 12, content: '  const repoName = name(p);' },
        { sign: '-', oldLineno: 13, newLineno: null, content: '  return <Bar />;' },
        { sign: '+', oldLineno: null, newLineno: 13, content: '  const branch = p.branch ?? null;' },
        { sign: '+', oldLineno: null, newLineno: 14, content: '  return <Bar branch={branch} />;' },
      ],
      anchorIndex: 2,
    },
    {
      file: 'docs/ARCHITECTURE.md', line: 9, side: 'new', inDiff: false,
      body: 'The session section still says a window may hold two sessions.',
      rationale: '', confidence: 'low', category: 'clarity', evidence: 'Line 9 reads "each window may keep two sessions".',
      excerpt: [], anchorIndex: null,
    },
  ],
};

/** Branches as the service counts them against its default branch. */
export const DEMO_FORGE_BRANCHES: ForgeBranch[] = [
  { name: 'main', sha: '0000000000000000000000000000000000000001', ahead: 0, behind: 0 },
  { name: 'feature/workspace', sha: '0000000000000000000000000000000000000002', ahead: 3, behind: 1 },
  { name: 'feature/fold', sha: '0000000000000000000000000000000000000003', ahead: 2, behind: 0 },
];

/** Comments on the newest commit of the sample history. */
export const DEMO_HEAD_COMMENTS: ForgeCommitComment[] = [
  { id: 901, author: 'li.na', body: 'The chip cuts long names nicely — could the tooltip also show the upstream?', createdAt: '2026-12-12T10:30:00Z' },
  { id: 902, author: 'ingrid', body: '好主意，下一个提交里加上。', createdAt: '2026-12-12T11:05:00Z' },
];
