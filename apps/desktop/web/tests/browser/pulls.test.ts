// Pull-request mode against the demo back end, driven as a user would: the list with its filter and search,
// one pull request's overview (safe Markdown, checks, conversation) and changes, the AI review with its
// findings, and the creation form with the template and the AI draft; screenshots in light, dark and Chinese.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { repoAnswers, openFromStart } from './fixtures';
import { launch, open, type Answer, type Session } from './harness';

const SHOTS = process.env.TARNVIK_SCREENSHOT_DIR ?? join(tmpdir(), 'tarnvik-screenshots');
mkdirSync(SHOTS, { recursive: true });
const shot = (page: Page, name: string) => page.screenshot({ path: join(SHOTS, `${name}.png`) });

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function openPulls(page: Page) {
  await page.getByTestId('welcome-open').click();
  await page.getByTestId('welcome-path').fill('~/demo/tarnvik');
  await page.getByTestId('welcome-path').press('Enter');
  await page.getByTestId('commit-graph').waitFor();
  await page.getByTestId('act-pulls').click();
  await page.getByTestId('pr-row').first().waitFor();
}

const rows = (page: Page) => page.getByTestId('pr-row');

describe('pull-request list', () => {
  it('filters by state and by search, and opens a row with the keyboard', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openPulls(p);
    expect(await rows(p).count()).toBe(3);
    await p.getByText('Showing 1–3 of 3').waitFor();
    await p.getByRole('button', { name: 'All', exact: true }).click();
    await p.getByText('Showing 1–5 of 5').waitFor();
    await p.getByPlaceholder('Search pull requests…').fill('palette');
    await p.getByPlaceholder('Search pull requests…').press('Enter');
    await p.getByText('Showing 1–1 of 1').waitFor();
    await expect.poll(() => rows(p).count()).toBe(1);
    await p.getByPlaceholder('Search pull requests…').fill('nothing like this');
    await p.getByPlaceholder('Search pull requests…').press('Enter');
    await p.getByText('No pull requests match “nothing like this”.').waitFor();
    await p.getByPlaceholder('Search pull requests…').fill('');
    await p.getByPlaceholder('Search pull requests…').press('Enter');
    await rows(p).first().focus();
    await p.keyboard.press('Enter');
    await p.getByTestId('pr-detail').waitFor();
    await p.getByTestId('pr-back').click();
    await rows(p).first().waitFor();
    await s.context.close();
  });
});

describe('one pull request', () => {
  it('overview: remote Markdown stays inert, checks, status chips and the conversation', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openPulls(p);
    const before = p.url();
    await rows(p).filter({ hasText: 'Workspace: top bar' }).click();
    const desc = p.getByTestId('pr-description');
    await desc.getByRole('heading', { name: 'Summary' }).waitFor();
    // the script in the description is text, never an element
    await desc.getByText('<script>alert("never runs")</script>').waitFor();
    expect(await p.locator('[data-testid="pr-description"] script').count()).toBe(0);
    // task boxes of an open pull request are toggles numbered by their task lines
    expect(await desc.getByRole('checkbox').count()).toBe(3);
    expect(await desc.getByRole('checkbox', { name: 'task 1' }).isChecked()).toBe(true);
    // a link opens outside the window: the page itself stays where it is
    const popup = p.waitForEvent('popup', { timeout: 5000 }).catch(() => null);
    await desc.getByRole('link', { name: 'design notes' }).click();
    await popup;
    expect(p.url()).toBe(before);
    await p.getByTestId('pr-checks').getByText('1 running').waitFor();
    await p.getByText('1 unresolved thread').waitFor();
    await p.getByText('1 approval').waitFor();
    await p.getByText('Can\'t merge yet — 1 approving review is required').waitFor();
    expect(await p.getByTestId('pr-merge').isDisabled()).toBe(true);
    const conv = p.getByTestId('pr-conversation');
    await conv.getByText('Should a detached head show the short id here?').waitFor();
    await conv.getByText('HEAD', { exact: true }).waitFor();
    await s.context.close();
  });

  it('changes: the file list, the diff and the thread at its line; the tab keys switch back', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openPulls(p);
    await rows(p).filter({ hasText: 'Workspace: top bar' }).click();
    await p.getByTestId('pr-tab-changes').click();
    await expect.poll(() => p.getByTestId('pr-file-row').count()).toBe(3);
    await p.getByText('3 files').waitFor();
    await p.getByText('Only files with comments (1)').click();
    await expect.poll(() => p.getByTestId('pr-file-row').count()).toBe(1);
    await p.getByTestId('pr-thread').getByText('Should a detached head show the short id here?').waitFor();
    await p.keyboard.press('Control+Shift+BracketLeft');
    await p.getByTestId('pr-description').waitFor();
    await s.context.close();
  });

  it('AI review: progress through its phases, the summary, and a post-all that lists what it posts', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openPulls(p);
    await rows(p).filter({ hasText: 'Workspace: top bar' }).click();
    await p.getByRole('button', { name: /Review with AI/ }).click();
    await p.getByTestId('ai-review-progress').getByText('Reading changes').waitFor();
    // the phase line follows the events (a slow machine may already be in the second pass)
    await p.getByText(/Reading the change across 3 file\(s\)|A second pass is checking 1 finding\(s\)/).waitFor();
    await p.getByTestId('ai-review-summary').getByText('Review complete').waitFor({ timeout: 15000 });
    await p.getByText('3 file(s) read · 1 dropped by verification · 0:41').waitFor();
    expect(await p.getByTestId('ai-finding').count()).toBe(2);
    await p.getByText('Outside the PR diff — posts as a PR comment naming the line').waitFor();
    // the first finding's comment is edited before posting: the confirmation shows the edited text
    const field = p.getByTestId('ai-finding').first().locator('textarea').first();
    await field.fill('Use `p.branch || null` here.');
    await p.getByRole('button', { name: 'Post all (2)…' }).click();
    const dialog = p.getByTestId('confirm-dialog');
    await dialog.getByText('Post 2 comments?').waitFor();
    await dialog.getByText('Use `p.branch || null` here.').waitFor();
    await dialog.getByText('docs/ARCHITECTURE.md:9').waitFor();
    await shot(p, 'pulls-ai-post-all');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await p.getByTestId('ai-finding').last().getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => p.getByTestId('ai-finding').count()).toBe(1);
    await s.context.close();
  });
});

describe('new pull request', () => {
  it('fills the description from the template, merges the AI draft into it and orders reviewers', async () => {
    const s = await open(browser, { demo: true, storage: { 'tarnvik.reviewerFreq': JSON.stringify({ 'li.na': 4 }) } });
    const p = s.page;
    await openPulls(p);
    await p.getByTestId('pr-new').click();
    const form = p.getByTestId('pr-create-form');
    await expect.poll(() => p.getByTestId('pr-body').inputValue()).toContain('## Checklist');
    const chips = form.getByTestId('pr-reviewer-chips').locator('.MuiChip-label');
    await expect.poll(() => chips.allInnerTexts()).toEqual(['★ 李娜 (li.na)', 'Ingrid Solberg (ingrid)']);
    expect(await p.getByTestId('pr-create').isDisabled()).toBe(true);
    await form.getByRole('button', { name: /Generate with AI/ }).click();
    await expect.poll(() => p.getByTestId('pr-title').inputValue(), { timeout: 10000 }).toBe('Workspace: top bar and start page');
    const body = await p.getByTestId('pr-body').inputValue();
    expect(body.startsWith('## Description\n\nAdds the top bar, the start page and the session.\n\n## Changes')).toBe(true);
    expect(body).toContain('- [ ] Tests');
    await shot(p, 'pulls-create-light');
    await s.context.close();
  });
});

describe('pull-request screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    const p = s.page;
    await openPulls(p);
    await p.waitForTimeout(300);
    await shot(p, `pulls-list-${name}`);
    await rows(p).first().click();
    await p.getByTestId('pr-conversation').waitFor();
    await p.waitForTimeout(500);
    await shot(p, `pulls-overview-${name}`);
    await p.getByTestId('pr-tab-changes').click();
    await p.getByTestId('pr-thread').first().waitFor();
    await p.waitForTimeout(300);
    await shot(p, `pulls-changes-${name}`);
    await s.context.close();
  });
});

// Against a stand-in shell that records every command: what reaches the service.
const REPO = { baseUrl: 'https://github.com', owner: 'o', name: 'r' };
const pull = (body: string) => ({
  number: 7, title: 'Tidy', body, state: 'open', author: 'ann', baseBranch: 'main', headBranch: 'tidy', draft: false,
  merged: false, createdAt: '2026-12-01T00:00:00Z', mergeability: 'clean', mergeBlockers: [], labels: [], requestedReviewers: [],
});
const SHOWN = '- [ ] ship it\n- [ ] tell ops';

function forgeAnswers(): Record<string, Answer> {
  return {
    ...repoAnswers('/r'),
    forge_repo: { resolve: REPO },
    forge_has_token: { resolve: true },
    forge_pull_query_support: { resolve: { sort: false, search: false } },
    forge_list_pulls_page: { resolve: { items: [pull(SHOWN)], hasMore: false, total: 1 } },
    forge_get_pull: { resolve: pull(SHOWN) },
    forge_list_checks: { resolve: [] },
    forge_get_conversation: { resolve: { reviews: [], inlineComments: [], canWrite: true } },
    forge_pull_diff_stat: { resolve: [] },
  };
}

async function openPull(s: Session) {
  await openFromStart(s);
  await s.page.getByTestId('act-pulls').click();
  await s.page.getByTestId('pr-row').click();
  await s.page.getByTestId('pr-description').getByRole('checkbox', { name: 'task 2' }).waitFor();
}

const sent = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command).map((c) => c.args);

describe('what reaches the service', () => {
  it('a task box is ticked on the description as it reads now, and not at all when its box has changed', async () => {
    const s = await open(browser, { answers: forgeAnswers() });
    const p = s.page;
    await openPull(s);
    // the author added a paragraph meanwhile: it is kept
    await s.answer('forge_get_pull', { resolve: pull(`${SHOWN}\n\nAdded on the service`) });
    await s.answer('forge_update_pull', { resolve: pull('- [ ] ship it\n- [x] tell ops\n\nAdded on the service') });
    await p.getByRole('checkbox', { name: 'task 2' }).click();
    await expect.poll(() => sent(s, 'forge_update_pull')).toEqual([
      { repo: REPO, number: 7, title: 'Tidy', body: '- [ ] ship it\n- [x] tell ops\n\nAdded on the service' },
    ]);
    await p.getByText('Added on the service').waitFor();
    // someone inserted a box above: the second box is another task now, so nothing is written
    await s.answer('forge_get_pull', { resolve: pull('- [ ] write docs\n- [ ] ship it\n- [x] tell ops') });
    await p.getByRole('checkbox', { name: 'task 1' }).click();
    await p.getByText(/This task list changed on the service since it was shown/).waitFor();
    await p.getByText('write docs').waitFor();
    expect(await sent(s, 'forge_update_pull')).toHaveLength(1);
    await s.context.close();
  });

  it('findings are posted one by one as line or review comments, only by the user\'s action', async () => {
    const drafts = [
      { file: 'src/a.ts', line: 12, side: null, body: 'Use ===', rationale: '', confidence: 'high', category: 'bug', evidence: '', excerpt: [], anchorIndex: null, inDiff: true },
      { file: 'src/b.ts', line: 40, side: 'new', body: 'Stale comment', rationale: '', confidence: 'low', category: 'clarity', evidence: '', excerpt: [{ sign: ' ', oldLineno: 40, newLineno: 40, content: '// old note' }], anchorIndex: 0, inDiff: false },
    ];
    const s = await open(browser, {
      answers: {
        ...forgeAnswers(),
        ai_generate_review: { resolve: { drafts, files: 2, omitted: 0, rawFindings: 2, dropped: 0, unsure: 0, verified: true, elapsedMs: 5000 } },
        forge_comment_line: { resolve: null },
        forge_submit_review: { resolve: null },
      },
    });
    const p = s.page;
    await openPull(s);
    await p.getByRole('button', { name: /Review with AI/ }).click();
    await expect.poll(() => p.getByTestId('ai-finding').count()).toBe(2);
    expect(await sent(s, 'forge_comment_line')).toEqual([]);
    expect(await sent(s, 'forge_submit_review')).toEqual([]);
    await p.getByTestId('ai-finding').first().locator('textarea').first().fill('Use === here');
    await p.getByTestId('ai-finding').first().getByRole('button', { name: 'Accept & post' }).click();
    await expect.poll(() => sent(s, 'forge_comment_line')).toEqual([
      { repo: REPO, number: 7, path: 'src/a.ts', line: 12, startLine: null, side: 'new', body: 'Use === here' },
    ]);
    await expect.poll(() => p.getByTestId('ai-finding').count()).toBe(1);
    await p.getByTestId('ai-finding').getByRole('button', { name: 'Accept & post' }).click();
    await expect.poll(() => sent(s, 'forge_submit_review')).toEqual([
      { repo: REPO, number: 7, state: 'comment', body: '**src/b.ts:40**\n```\n// old note\n```\n\nStale comment' },
    ]);
    await s.context.close();
  });
});
