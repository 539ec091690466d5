// Pull-request mode against the demo back end, driven as a user would: the list with its filter and search,
// one pull request's overview (safe Markdown, checks, conversation) and changes, the AI review with its
// findings, and the creation form with the template and the AI draft.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPulls } from './fixtures';
import { open, shot, useBrowser } from './harness';

const browser = useBrowser();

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
    const conv = p.getByTestId('conversation');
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
    // every file in the shared multi-file diff
    await expect.poll(() => p.getByTestId('diff-file-row').count()).toBe(3);
    await p.getByText('Only files with comments (1)').click();
    // the filter narrows the list and the diff alike
    await expect.poll(() => p.getByTestId('pr-file-row').count()).toBe(1);
    await expect.poll(() => p.getByTestId('diff-file-row').count()).toBe(1);
    await p.getByTestId('line-threads').getByText('Should a detached head show the short id here?').waitFor();
    // the comment navigator walks the one thread
    await p.getByTestId('comment-nav').getByRole('button', { name: 'Next comment' }).click();
    await expect.poll(() => p.getByTestId('comment-count').textContent()).toBe('1/1');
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
    await p.getByTestId('ai-review-summary').getByText('Review complete').waitFor();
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
    await expect.poll(() => p.getByTestId('pr-title').inputValue()).toBe('Workspace: top bar and start page');
    const body = await p.getByTestId('pr-body').inputValue();
    expect(body.startsWith('## Description\n\nAdds the top bar, the start page and the session.\n\n## Changes')).toBe(true);
    expect(body).toContain('- [ ] Tests');
    await shot(p, 'pulls-create-light');
    await s.context.close();
  });
});
