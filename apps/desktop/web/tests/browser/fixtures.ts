// Back-end answers of a small open repository for the stand-in shell, and the steps to open it.
import type { Page } from 'playwright-core';
import type { Answer, Session } from './harness';

export const OID = (c: string) => c.repeat(40);

export function commit(i: number, summary = `Commit ${i}`) {
  const oid = i.toString(16).padStart(40, '0');
  return {
    oid,
    parents: [(i + 1).toString(16).padStart(40, '0')],
    author: { name: 'Ann', email: 'ann@example.org', time: 1797400000 - i * 60, offsetMinutes: 0 },
    summary,
    message: `${summary}\n`,
  };
}

export interface RepoOptions {
  branch?: string;
  files?: { path: string; index: string; worktree: string }[];
  commits?: number;
  refs?: unknown[];
  baseBranch?: string;
}

export function repoAnswers(path: string, o: RepoOptions = {}): Record<string, Answer> {
  const branch = o.branch ?? 'main';
  const commits = Array.from({ length: o.commits ?? 3 }, (_, i) => commit(i));
  const status = { branch, upstream: `origin/${branch}`, ahead: 0, behind: 0, files: (o.files ?? []).map((f) => ({ origPath: null, ...f })) };
  const refs = o.refs ?? [
    { name: `refs/heads/${branch}`, kind: 'local_branch', target: commits[0]?.oid, symbolicTarget: null, upstream: null, ahead: 0, behind: 0, upstreamGone: false, merged: false },
    { name: 'refs/heads/other', kind: 'local_branch', target: commits[1]?.oid, symbolicTarget: null, upstream: null, ahead: 0, behind: 0, upstreamGone: false, merged: false },
  ];
  const graph = {
    defaultBranch: 'main', baseBranch: o.baseBranch ?? 'main', refs, commits,
    layout: { commits: commits.map((c, i) => ({ oid: c.oid, row: i, lane: 0 })), edges: [], laneCount: 1, foldable: [] },
    omittedBranches: [], strandedTips: [],
  };
  return {
    'dialog:open': { resolve: path },
    repo_root: { resolve: path },
    journal_load: { resolve: null },
    repo_overview: { resolve: { gitVersion: '2.39', status, commits: commits.slice(0, 20) } },
    repo_status: { resolve: status },
    repo_graph: { resolve: graph },
    repo_conflict_state: { resolve: null },
    repo_remotes: { resolve: [{ name: 'origin', fetchUrl: 'x', pushUrl: 'x' }] },
    repo_stash_list: { resolve: [] },
    repo_submodules: { resolve: [] },
    repo_watch: { resolve: 1 },
    repo_head_oid: { resolve: OID('e') },
  };
}

/** Opens the demo back end's sample repository by typing its path on the start page. */
export async function openDemo(page: Page, typed = '~/demo/tarnvik') {
  await page.getByTestId('welcome-open').click();
  await page.getByTestId('welcome-path').fill(typed);
  await page.getByTestId('welcome-path').press('Enter');
  await page.getByTestId('workspace').waitFor();
}

/** The demo repository in pull-request mode, its list loaded. */
export async function openPulls(page: Page) {
  await openDemo(page);
  await page.getByTestId('commit-graph').waitFor();
  await page.getByTestId('act-pulls').click();
  await page.getByTestId('pr-row').first().waitFor();
}

/** Opens the repository the stand-in's folder picker answers, from the start page. */
export async function openFromStart(s: Session) {
  await s.page.getByTestId('welcome-open').click();
  await s.page.getByTestId('workspace').waitFor();
}

export const commands = async (s: Session) => (await s.calls()).map((c) => c.command ?? c.shell);

export async function typeInto(page: Page, testId: string, text: string) {
  await page.getByTestId(testId).fill(text);
}
