// The open repository's hosting state across the window, against a stand-in shell that records every
// command: the drawer's pull requests and chips, the merged-branch scan, the palette entries, the push base
// check, the error actions that need a hosting repository or the remotes dialog, and the trust report.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OID, commit, openFromStart, repoAnswers } from './fixtures';
import { launch, open, shot, type Answer, type Session } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const REPO = { baseUrl: 'https://github.com', owner: 'o', name: 'r' };
const pull = (number: number, headBranch: string, state: string, x: Record<string, unknown> = {}) => ({
  number, title: `Change ${number}`, body: '', state, author: 'ann', baseBranch: 'main', headBranch, draft: false,
  merged: state === 'merged', createdAt: '2026-12-01T00:00:00Z', mergeability: 'clean', mergeBlockers: [], labels: [], requestedReviewers: [], ...x,
});
const ref = (name: string, x: Record<string, unknown> = {}) => ({
  name, kind: name.startsWith('refs/heads/') ? 'local_branch' : 'remote_branch', target: commit(0).oid, symbolicTarget: null,
  upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false, ...x,
});

function forgeRepoAnswers(branch = 'main'): Record<string, Answer> {
  const refs = [
    ref('refs/heads/main', { upstream: 'refs/remotes/origin/main', ahead: 0, behind: 0 }),
    ref('refs/heads/feature/x', { upstream: 'refs/remotes/origin/feature/x', ahead: 1, behind: 0 }),
    ref('refs/heads/feature/done'),
    ref('refs/heads/feature/new'),
    ref('refs/remotes/origin/main'),
    ref('refs/remotes/origin/develop'),
  ];
  return {
    ...repoAnswers('/r', { refs, branch }),
    forge_repo: { resolve: REPO },
    forge_has_token: { resolve: true },
    forge_pull_query_support: { resolve: { sort: false, search: false } },
    forge_list_pulls: { resolve: [pull(7, 'feature/x', 'open', { baseBranch: 'develop' }), pull(8, 'feature/y', 'open', { draft: true })] },
    // every page of the merged scan answers "more": the scan must still stop after five
    forge_list_pulls_page: { resolve: { items: [pull(5, 'feature/done', 'merged'), pull(6, 'feature/gone', 'closed')], hasMore: true, total: null } },
    forge_list_branches: { resolve: [{ name: 'feature/x', sha: OID('1'), ahead: 3, behind: 1 }] },
    forge_get_pull: { resolve: pull(7, 'feature/x', 'open', { baseBranch: 'develop' }) },
    forge_list_checks: { resolve: [] },
    forge_get_conversation: { resolve: { reviews: [], inlineComments: [], canWrite: true } },
    forge_pull_diff_stat: { resolve: [] },
    pr_template: { resolve: null },
    forge_list_members: { resolve: [] },
    forge_list_labels: { resolve: [] },
    ssh_keys: { resolve: [] },
    repo_trust_info: { resolve: { trusted: true, hooks: [], config: [] } },
  };
}

const sent = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command).map((c) => c.args);
const branchRow = (p: Page, name: string) => p.getByTestId(`branch-${name}`);

async function openForgeRepo(extra: Record<string, Answer> = {}, branch?: string) {
  const s = await open(browser, { answers: { ...forgeRepoAnswers(branch), ...extra } });
  await openFromStart(s);
  await s.page.getByTestId('section-pulls').waitFor();
  return s;
}

describe('hosting state in the window', () => {
  it('drawer: open pull requests, "In PR" and merged chips from the service, and the scan of five pages', async () => {
    const s = await openForgeRepo();
    const p = s.page;
    await p.getByTestId('folder-feature').click();
    await branchRow(p, 'feature/x').getByTestId('chip-pr').waitFor();
    // merged on the service, no upstream left: only the merged chip
    await branchRow(p, 'feature/done').getByTestId('chip-merged').waitFor();
    await branchRow(p, 'feature/new').getByTestId('chip-new').waitFor();
    expect(await branchRow(p, 'feature/new').getByTestId('chip-merged').count()).toBe(0);
    const pages = (await sent(s, 'forge_list_pulls_page')).map((a) => a.query as Record<string, unknown>);
    expect(pages.map((q) => q.page).sort()).toEqual([1, 2, 3, 4, 5]);
    expect(pages.every((q) => q.state === 'all' && q.perPage === 100 && q.sort === 'updated' && q.direction === 'desc')).toBe(true);
    // the section lists the open pull requests, the draft marked
    await p.getByTestId('section-pulls').click();
    await p.getByRole('button', { name: /#8\s*Change 8/ }).getByText('ann · draft').waitFor();
    // the chip opens that pull request in pull-request mode; Escape leaves the mode
    await branchRow(p, 'feature/x').getByTestId('chip-pr').click();
    await p.getByTestId('pr-description').waitFor();
    expect((await sent(s, 'forge_get_pull')).at(-1)).toEqual({ repo: REPO, number: 7 });
    await p.keyboard.press('Escape');
    await p.getByTestId('pull-requests').waitFor({ state: 'detached' });
    await s.context.close();
  });

  it('branch menu and palette create a pull request for the branch; the palette enters the mode', async () => {
    const s = await openForgeRepo();
    const p = s.page;
    await p.getByTestId('folder-feature').click();
    await branchRow(p, 'feature/new').click({ button: 'right' });
    await p.getByTestId('menu-createPr').click();
    await p.getByTestId('pull-requests').getByText('feature/new').first().waitFor();
    await p.keyboard.press('Escape');
    await p.getByTestId('pull-requests').waitFor({ state: 'detached' });
    // a branch heading an open pull request offers to open it instead
    await branchRow(p, 'feature/x').click({ button: 'right' });
    await p.getByTestId('menu-openPr').getByText('#7').waitFor();
    await p.keyboard.press('Escape');
    await p.keyboard.press('Control+k');
    await p.getByTestId('palette-input').fill('pull request');
    const rows = await p.getByTestId('palette-row').allTextContents();
    expect(rows).toContain('Pull requests');
    expect(rows).toContain('Create pull request from main');
    await p.getByTestId('palette-row').filter({ hasText: /^Pull requests$/ }).click();
    await p.getByTestId('pr-list').waitFor();
    await s.context.close();
  });

  it('the push base check compares with the base of the branch\'s open pull request', async () => {
    const s = await openForgeRepo(
      {
        repo_fork_base: { resolve: 'main' },
        repo_compare_stat: { resolve: { ahead: [], behind: [], files: [] } },
        repo_push: { resolve: { kind: 'pushed', upToDate: true, newBranch: false, commits: 0 } },
      },
      'feature/x',
    );
    const p = s.page;
    // the open pull requests have arrived (the section counts them)
    await p.getByTestId('section-pulls').getByText('2', { exact: true }).waitFor();
    await p.keyboard.press('Control+Shift+P');
    await expect.poll(() => sent(s, 'repo_compare_stat')).toEqual([{ path: '/r', base: 'origin/develop', head: 'feature/x' }]);
    expect(await sent(s, 'repo_fork_base')).toEqual([]);
    await s.context.close();
  });
});

describe('error actions and the trust report', () => {
  it('"Reconnect" asks for a fresh token in pull-request mode', async () => {
    const s = await openForgeRepo({ repo_fetch: { reject: { code: 'forge', message: 'forge rejected the request (401)' } } });
    const p = s.page;
    await p.keyboard.press('Control+Shift+F');
    await p.getByTestId('toast').getByRole('button', { name: 'Reconnect' }).click();
    // the stored token is there, but the mode still asks for a new one
    await p.getByTestId('pr-connect').waitFor();
    expect((await s.calls()).some((c) => c.command === 'forge_has_token')).toBe(true);
    await s.context.close();
  });

  it('"Add remote" opens the remotes dialog', async () => {
    const s = await openForgeRepo({ repo_fetch: { reject: { code: 'git', message: "fatal: 'origin' does not appear to be a git repository" } } });
    const p = s.page;
    await p.keyboard.press('Control+Shift+F');
    await p.getByTestId('toast').getByRole('button', { name: 'Add remote' }).click();
    await p.getByRole('dialog').getByText('Remotes').first().waitFor();
    await s.context.close();
  });

  it('an untrusted repository with hooks says so under Commit; "Trust it…" opens the dialog and trusting hides the line', async () => {
    const s = await openForgeRepo({
      ...repoAnswers('/r', { files: [{ path: 'a.txt', index: 'unmodified', worktree: 'modified' }] }),
      repo_trust_info: { resolve: { trusted: false, hooks: ['pre-commit', 'commit-msg'], config: [] } },
      repo_set_trust: { resolve: null },
    });
    const p = s.page;
    const line = p.getByText("This repository's hooks aren't running (pre-commit, commit-msg).");
    await line.waitFor();
    await p.getByRole('button', { name: 'Trust it…' }).click();
    const dialog = p.getByRole('dialog');
    await dialog.getByText('pre-commit').waitFor();
    await s.answer('repo_trust_info', { resolve: { trusted: true, hooks: ['pre-commit', 'commit-msg'], config: [] } });
    await dialog.getByRole('button', { name: 'Trust repository' }).click();
    await expect.poll(() => sent(s, 'repo_set_trust')).toEqual([{ path: '/r', trusted: true }]);
    await line.waitFor({ state: 'detached' });
    await s.context.close();
  });
});

describe('the demo repository with its hosting remote', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('drawer, branch card, commit comments and hooks notice (%s)', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale, 'tarnvik.drawer.pulls': '1' } });
    const p = s.page;
    await p.getByTestId('welcome-open').click();
    await p.getByTestId('welcome-path').fill('~/demo/tarnvik');
    await p.getByTestId('welcome-path').press('Enter');
    await p.getByTestId('commit-graph').waitFor();
    await p.getByTestId('drawer').getByText('#42').waitFor();
    await branchRow(p, 'feature/workspace').getByTestId('chip-pr').waitFor();
    await branchRow(p, 'feature/palette').getByTestId('chip-merged').waitFor();
    // the staging panel names the hooks an untrusted repository does not run
    await p.getByText(/pre-commit, commit-msg/).waitFor();
    await p.waitForTimeout(400);
    await shot(p, `forge-workspace-${name}`);
    // the service's own ahead/behind count on the branch card
    await p.locator('[data-testid="edge-hit"][data-branch="feature/workspace"]').first().click({ force: true });
    await p.getByTestId('branch-card').getByText('↑3 ↓1').waitFor();
    await shot(p, `forge-branch-card-${name}`);
    await p.keyboard.press('Escape');
    await p.getByTestId('commit-row').first().getByText('Render the lane graph').click();
    const detail = p.getByTestId('commit-detail');
    await detail.getByText('li.na').waitFor();
    await detail.locator('textarea').first().waitFor();
    await p.waitForTimeout(300);
    await shot(p, `forge-commit-comments-${name}`);
    await p.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    await p.getByTestId('drawer').getByText('#42').click();
    await p.getByTestId('pr-tab-changes').click();
    await p.getByTestId('line-threads').first().waitFor();
    await p.waitForTimeout(400);
    await shot(p, `forge-pr-changes-${name}`);
    await s.context.close();
  });
});
