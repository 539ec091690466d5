// Answers every back-end operation in a plain browser from sample data: reads answer from the samples,
// a few tool operations keep state for the page's life, and every mutation of the repository is refused.
import { filterIsEmpty } from '../api/operations';
import type { GraphView, HistoryFilter, RecoveryPoint, Remote, Tag, Worktree } from '../api/records';
import * as S from './samples';
import { largeGraph, largeHistorySize, listingMs, markedAnswer } from './largeHistory';
import { withLargeViews } from './largeViews';
import { DEMO_CHECKS, DEMO_CONVERSATION, DEMO_FORGE_BRANCHES, DEMO_HEAD_COMMENTS, DEMO_PULLS, DEMO_REVIEW, DEMO_TEMPLATE } from './pullSamples';

export const DEMO_REFUSAL = 'demo mode — mutations need the desktop app';
const refuse = async (): Promise<never> => {
  throw new Error(DEMO_REFUSAL);
};
const later = <T>(ms: number, value: () => T): Promise<T> => new Promise((r) => setTimeout(() => r(value()), ms));
const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

const REFUSED = [
  'reflogRestore', 'initRepo', 'stageFiles', 'unstageFiles', 'discardFiles', 'stageLines', 'discardLines', 'commit', 'amend', 'reword',
  'uncommit', 'createBranch', 'checkout', 'checkoutForce', 'deleteBranch', 'cherryPick', 'cherryPickOpts', 'rebaseBranchOnto', 'rebase',
  'stashPush', 'stashApply', 'stashPop', 'stashDrop', 'fetchRemote', 'pull', 'fastForwardBranch', 'push', 'pushBranch', 'forcePushPlan',
  'forcePush', 'restoreRemoteBranch', 'undo', 'revealRepo', 'setTrust', 'openTerminal', 'forgeCreatePull', 'forgeUpdatePull',
  'forgeRequestReviewers', 'forgeSetPullLabels', 'forgeRetargetPull', 'forgeSubmitReview', 'forgeMergePull', 'forgeSetPullDraft',
  'forgeCommentLine', 'forgeReplyComment', 'forgeResolveComment', 'forgeAddCommitComment',
] as const;

const UNAVAILABLE: Record<string, string> = {
  forgeCompare: 'forge comparison unavailable outside the app',
  forgeBlame: 'forge blame unavailable outside the app',
};

function fileStat(d: (typeof S.DIFFS)[number]) {
  const lines = d.hunks.flatMap((h) => h.lines);
  const added = lines.filter((l) => l.kind === 'added').length;
  const deleted = lines.filter((l) => l.kind === 'removed').length;
  const status = d.oldPath && d.oldPath !== d.path ? 'renamed' : added > 0 && deleted === 0 ? 'added' : deleted > 0 && added === 0 ? 'deleted' : 'modified';
  return { path: d.path, oldPath: d.oldPath, status, added, deleted, binary: d.binary };
}

/** A fresh demo back end; its state lives as long as the object. */
export function createDemoBackend() {
  const state = {
    submodules: copy(S.SUBMODULES),
    gitignore: S.GITIGNORE,
    bisectStep: -1,
    sshKey: null as string | null,
    remotes: copy(S.REMOTES) as Remote[],
    worktrees: copy(S.WORKTREES) as Worktree[],
    config: new Map<string, string>([['user.name', 'Ingrid Solberg'], ['user.email', 'ingrid@tarnvik.dev']]),
    conflict: null as { op: 'merge'; files: string[] } | null,
    resolved: new Set<string>(),
    tags: copy(S.TAGS) as Tag[],
    providers: new Set<string>(),
  };
  const startConflict = async () => {
    state.resolved.clear();
    state.conflict = { op: 'merge', files: [...S.CONFLICT_FILES] };
    return { kind: 'conflicts', files: [...S.CONFLICT_FILES] };
  };

  const backend: Record<string, (...args: never[]) => unknown> = {
    // stateful
    submodules: async () => copy(state.submodules),
    submoduleUpdate: (_p: string, sub: string | null) =>
      later(400, () => {
        state.submodules.forEach((s) => {
          if (!sub || s.path === sub) s.status = 'uptodate';
        });
        return null;
      }),
    gitignoreRead: async () => state.gitignore,
    gitignoreWrite: (_p: string, content: string) => later(250, () => { state.gitignore = content; return null; }),
    gitignoreAdd: (_p: string, pattern: string) =>
      later(250, () => {
        const want = pattern.trim();
        if (state.gitignore.split('\n').some((l) => l.trim() === want)) return false;
        if (state.gitignore !== '' && !state.gitignore.endsWith('\n')) state.gitignore += '\n';
        state.gitignore += `${want}\n`;
        return true;
      }),
    bisectStatus: async () =>
      state.bisectStep < 0
        ? { active: false, current: '', currentSummary: '', revsLeft: null, stepsLeft: null, badCommit: '', badSummary: '' }
        : copy(S.BISECT_STEPS[Math.min(state.bisectStep, S.BISECT_STEPS.length - 1)]),
    bisectStart: () => later(400, () => { state.bisectStep = 0; return copy(S.BISECT_STEPS[0]); }),
    bisectMark: () => later(400, () => { state.bisectStep = Math.min(state.bisectStep + 1, S.BISECT_STEPS.length - 1); return copy(S.BISECT_STEPS[state.bisectStep]); }),
    bisectSkip: () => later(400, () => { state.bisectStep = Math.min(state.bisectStep + 1, S.BISECT_STEPS.length - 1); return copy(S.BISECT_STEPS[state.bisectStep]); }),
    bisectReset: () => later(300, () => { state.bisectStep = -1; return null; }),
    transportSshGet: async () => state.sshKey,
    transportSshSet: (_p: string, key: string | null) => later(200, () => { state.sshKey = key; return null; }),
    remotes: async () => copy(state.remotes),
    remoteAdd: (_p: string, name: string, url: string) => later(300, () => { state.remotes.push({ name, fetchUrl: url, pushUrl: url } as Remote); return null; }),
    remoteRename: (_p: string, old: string, next: string) => later(300, () => { state.remotes.forEach((r) => { if (r.name === old) r.name = next; }); return null; }),
    remoteRemove: (_p: string, name: string) => later(300, () => { state.remotes = state.remotes.filter((r) => r.name !== name); return null; }),
    remoteSetUrl: (_p: string, name: string, url: string) => later(300, () => { state.remotes.forEach((r) => { if (r.name === name) { r.fetchUrl = url; r.pushUrl = url; } }); return null; }),
    worktrees: async () => copy(state.worktrees),
    worktreeAdd: (_p: string, wtPath: string, branch: string) =>
      later(400, () => { state.worktrees.push({ path: wtPath, head: '0'.repeat(40), branch, detached: branch === '', locked: false, bare: false }); return null; }),
    worktreeRemove: (_p: string, wtPath: string) => later(300, () => { state.worktrees = state.worktrees.filter((w) => w.path !== wtPath); return null; }),
    identityGet: async () => ({ name: state.config.get('user.name') ?? '', email: state.config.get('user.email') ?? '' }),
    identitySet: async (name: string, email: string) => { state.config.set('user.name', name); state.config.set('user.email', email); return null; },
    configGet: async (_p: string, key: string) => state.config.get(key) ?? null,
    configSet: async (_p: string, key: string, value: string) => { state.config.set(key, value); return null; },
    configUnset: async (_p: string, key: string) => { state.config.delete(key); return null; },
    merge: startConflict,
    mergeInto: startConflict,
    conflictState: async () => (state.conflict ? { op: state.conflict.op, files: state.conflict.files.filter((f) => !state.resolved.has(f)) } : null),
    conflictFile: async (_p: string, file: string) => ({ ...copy(S.CONFLICT_RECORD), path: file, resolved: state.resolved.has(file) }),
    resolveConflict: async (_p: string, file: string) => { state.resolved.add(file); return null; },
    resolveConflictSide: async (_p: string, file: string) => { state.resolved.add(file); return null; },
    conflictContinue: async () => { state.conflict = null; state.resolved.clear(); return { kind: 'merged', merge_commit: S.COMMITS[0].oid }; },
    conflictAbort: async () => { state.conflict = null; state.resolved.clear(); return null; },
    tags: async () => copy(state.tags),
    createTag: (_p: string, name: string, target: string, message: string) =>
      later(300, () => {
        const annotated = message.trim() !== '';
        state.tags = [
          { name, annotated, target: target ? target.slice(0, 7) : 'a1b2c3d', date: S.SAMPLE_END, tagger: annotated ? 'Ingrid Solberg' : '', subject: annotated ? message.trim() : '' },
          ...state.tags.filter((t) => t.name !== name),
        ];
        return null;
      }),
    deleteTag: (_p: string, name: string) => later(300, () => { state.tags = state.tags.filter((t) => t.name !== name); return null; }),
    providerConnected: async (host: string) => state.providers.has(host),
    providerConnect: async (host: string) => { state.providers.add(host); return null; },
    providerDisconnect: async (host: string) => { state.providers.delete(host); return null; },
    providerListRepos: (provider: string) => later(500, () => copy(S.PROVIDER_REPOS[provider] ?? [])),

    // computed
    fetchGraph: async (_p: string, view?: Partial<GraphView> | null, filter?: Partial<HistoryFilter> | null) => {
      const large = largeHistorySize(_p);
      if (large !== null) return later(listingMs(large), () => markedAnswer(JSON.stringify(largeGraph(large))));
      if (filter && !filterIsEmpty(filter)) {
        const author = (filter.author ?? '').trim().toLowerCase();
        const grep = (filter.grep ?? '').trim().toLowerCase();
        const kept = S.COMMITS.filter(
          (c) =>
            `${c.author.name} ${c.author.email}`.toLowerCase().includes(author) &&
            `${c.summary}\n${c.message ?? ''}`.toLowerCase().includes(grep),
        );
        const row = new Map(kept.map((c, i) => [c.oid, i]));
        return S.sampleGraph(kept, {
          commits: kept.map((c, i) => ({ oid: c.oid, row: i, lane: 0 })),
          edges: kept.flatMap((c) => c.parents.filter((p) => row.has(p)).map((p) => ({ from: c.oid, to: p, fromLane: 0, toLane: 0 }))),
          laneCount: kept.length ? 1 : 0,
          foldable: [],
        });
      }
      if (view?.focus) {
        const r = S.REFS.find((x) => x.name.endsWith(view.focus!) || x.target === view.focus);
        const v = S.LAYOUT_VARIANTS[`focus:${r ? r.target : view.focus}`];
        if (v) return S.sampleGraph(v.commits, v.layout);
      } else if (view?.collapsed && view.collapsed.length) {
        const v = S.LAYOUT_VARIANTS[`collapsed:${[...view.collapsed].sort().join(',')}`];
        if (v) return S.sampleGraph(v.commits, v.layout);
      }
      return S.sampleGraph();
    },
    forgeListPullsPage: async (_repo: unknown, q: { state: string; page: number; perPage: number; search?: string | null }) => {
      const needle = (q.search ?? '').toLowerCase();
      const all = DEMO_PULLS.filter((p) => (q.state === 'all' ? true : q.state === 'open' ? p.state === 'open' : p.state !== 'open')).filter(
        (p) => !needle || p.title.toLowerCase().includes(needle),
      );
      const start = (q.page - 1) * q.perPage;
      return { items: copy(all.slice(start, start + q.perPage)), hasMore: start + q.perPage < all.length, total: all.length };
    },
    searchCode: (_p: string, query: string, _rev: string, limit: number) =>
      later(180, () => {
        const q = query.trim().toLowerCase();
        if (!q) return [];
        const hits = S.CODE_MATCHES.filter((m) => m.text.toLowerCase().includes(q) || m.path.toLowerCase().includes(q));
        return copy(hits.length ? hits : S.CODE_MATCHES).slice(0, limit);
      }),
    listTree: (_p: string, _rev: string, dir: string) => later(120, () => copy(S.TREE[dir] ?? [])),
    readBlob: (_p: string, _rev: string, file: string) =>
      later(120, () => {
        const text = S.FILES[file] ?? `// ${file}\n// (demo preview — file contents load from git in the desktop app)\n`;
        return { path: file, text, binary: false, truncated: false, size: text.length };
      }),
    compareStat: () => later(250, () => ({ ahead: copy(S.COMMITS.slice(0, 3)), behind: copy(S.COMMITS.slice(3, 4)), files: S.DIFFS.map(fileStat) })),
    commitDiffStat: async () => ({ base: '', files: S.DIFFS.map(fileStat) }),
    forgePullDiffStat: async () => S.DIFFS.map(fileStat),
    diffFiles: async (_p: string, _b: string, _h: string, paths: string[]) => copy(S.DIFFS.filter((d) => paths.includes(d.path))),
    forgePullDiffFiles: async (_p: string, _b: string, _h: string, paths: string[]) => copy(S.DIFFS.filter((d) => paths.includes(d.path))),
    insights: () =>
      later(200, () => {
        const width = Math.floor((330 * 86400) / 12);
        const activity = Array.from({ length: 12 }, (_, i) => ({ start: S.SAMPLE_END - 330 * 86400 + i * width, commits: [4, 7, 3, 9, 12, 6, 8, 14, 10, 5, 11, 13][i] }));
        return {
          totalCommits: activity.reduce((n, b) => n + b.commits, 0), contributorCount: 4, branchCount: 4, tagCount: 2,
          firstCommit: S.SAMPLE_END - 330 * 86400, lastCommit: S.SAMPLE_END,
          contributors: [{ name: 'Ingrid Solberg', email: 'ingrid@tarnvik.dev', commits: 41 }, { name: '李娜', email: 'li.na@tarnvik.dev', commits: 33 }],
          activity,
        };
      }),
    aiGenerateReview: async (...args: unknown[]) => {
      const onProgress = args[7] as ((p: { phase: string; files: number | null; findings: number | null }) => void) | undefined;
      onProgress?.({ phase: 'reading', files: null, findings: null });
      await later(600, () => onProgress?.({ phase: 'analyzing', files: 3, findings: null }));
      await later(2200, () => onProgress?.({ phase: 'verifying', files: 3, findings: 1 }));
      return later(1400, () => copy(DEMO_REVIEW));
    },

    // fixed answers
    blame: async () => copy(S.BLAME),
    fileHistory: async () => copy(S.COMMITS.slice(0, 6)),
    fileDiffAt: async () => copy(S.DIFFS[0]),
    reflog: async () => copy(S.REFLOG),
    sshKeys: async () => copy(S.SSH_KEYS),
    lfsStatus: async () => copy(S.LFS),
    // a generated history's latest commits are its own (HEAD is its first row, as in a real repository)
    fetchOverview: async (p: string) => {
      const large = largeHistorySize(p);
      return { gitVersion: 'git version 2.39.5', status: copy(S.STATUS), commits: large !== null ? largeGraph(Math.min(large, 20)).commits : copy(S.COMMITS.slice(0, 20)) };
    },
    fetchStatus: async () => copy(S.STATUS),
    commitMessage: async (_p: string, oid: string) => S.COMMITS.find((c) => c.oid === oid)?.message ?? '',
    fileDiff: async (_p: string, file: string) => copy(S.DIFFS.find((d) => d.path === file) ?? { path: file, oldPath: null, binary: false, hunks: [] }),
    stashList: async () => copy(S.STASHES),
    stashShow: async () => copy(S.DIFFS),
    mergePreviewInto: async (_p: string, _t: string, source: string) =>
      source.endsWith('feature/palette') ? { clean: false, conflicts: [...S.CONFLICT_FILES], changes: true } : { clean: true, conflicts: [], changes: true },
    renameBranch: (_p: string, old: string, next: string) =>
      later(250, (): RecoveryPoint => ({ label: `Renamed ${old} → ${next}`, action: { kind: 'renameBranch', from: next, to: old }, undoable: true })),
    trustInfo: async () => ({ trusted: false, hooks: ['pre-commit', 'commit-msg'], config: [] }),
    trustList: async () => [],
    forgeRepo: async () => copy(S.FORGE_REPO),
    forgeHasToken: async () => true,
    forgeListPulls: async () => copy(DEMO_PULLS.filter((p) => p.state === 'open')),
    forgePullQuerySupport: async () => ({ sort: true, search: true }),
    forgeGetPull: async (_r: unknown, n: number) => copy(DEMO_PULLS.find((p) => p.number === n) ?? DEMO_PULLS[0]),
    forgeListChecks: async (_r: unknown, n: number) => (n === 42 ? copy(DEMO_CHECKS) : []),
    forgeCapabilities: async () => ({}),
    forgeGetConversation: async (_r: unknown, n: number) => (n === 42 ? copy(DEMO_CONVERSATION) : { reviews: [], inlineComments: [], canWrite: true }),
    forgeListMembers: async () => [{ login: 'ingrid', name: 'Ingrid Solberg' }, { login: 'li.na', name: '李娜' }],
    forgeListLabels: async () => [{ name: 'ui', color: '5b8cff' }],
    forgeListBranches: async () => copy(DEMO_FORGE_BRANCHES),
    forgeCommitDetail: async (_r: unknown, sha: string) => {
      const c = S.COMMITS.find((x) => x.oid === sha) ?? S.COMMITS[0];
      return {
        sha: c.oid, message: c.message ?? c.summary, authorName: c.author.name, authorEmail: c.author.email,
        authoredAt: new Date(c.author.time * 1000).toISOString(), parents: [...c.parents], additions: 0, deletions: 0, files: [],
        comments: c === S.COMMITS[0] ? copy(DEMO_HEAD_COMMENTS) : [],
      };
    },
    prTemplate: async () => DEMO_TEMPLATE,
    branchMerged: async () => true,
    forkBase: async () => null,
    headOid: async () => null,
    refOid: async () => null,
    repoRoot: async (path: string) => path,
    aiHasKey: async () => true,
    aiGeneratePr: () => later(600, () => ({ title: 'Workspace: top bar and start page', body: 'Adds the top bar, the start page and the session.' })),
    aiCommitMessage: () => later(600, () => 'Show the branch chip in the top bar\n\nThe chip names the current branch and cuts long names with an ellipsis.'),
    aiResolveConflict: () => later(600, () => []),
    aiTest: () => later(500, () => 'ok'),
    loadJournal: async () => null,

    // nothing to do
    forgeSetToken: async () => null,
    aiSetKey: async () => null,
    aiClearKey: async () => null,
    saveJournal: async () => null,
    clearJournal: async () => null,
    remotePrune: () => later(500, () => null),
    pushTag: () => later(500, () => null),
    watchRepo: async () => () => undefined,
    openExternal: async (url: string) => { window.open(url, '_blank', 'noopener'); return null; },

    // pickers
    pickFolder: async () => null,
    appVersion: async () => '0.1.121',
    pickFile: async () => '~/demo/tarnvik/README.md',
    pickSshKey: async () => '~/.ssh/id_ed25519',
    startClone: () => {
      throw new Error(DEMO_REFUSAL);
    },
  };
  for (const name of REFUSED) backend[name] = refuse;
  for (const [name, message] of Object.entries(UNAVAILABLE)) {
    backend[name] = async () => {
      throw new Error(message);
    };
  }
  return withLargeViews(backend);
}

export const demoBackend = createDemoBackend();
