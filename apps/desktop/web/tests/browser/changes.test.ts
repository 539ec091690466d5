// The staging panel, the diff viewer (both layouts, line selection, gaps, file navigation, the
// whole-file view), the commit detail, the command palette and the shortcut sheet, driven as a user
// would; screenshots in light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openFromStart, repoAnswers, openDemo } from './fixtures';
import { open, shot, type Session, useBrowser } from './harness';

const browser = useBrowser();

const L = (kind: string, content: string, o: number | null, n: number | null) => ({ kind, content, oldLineno: o, newLineno: n });
// a.txt: a paired change at line 3 (one word differs) and an added line at 20, 13 lines apart.
const A_DIFF = {
  path: 'a.txt', oldPath: null, binary: false,
  hunks: [
    { oldStart: 1, oldCount: 5, newStart: 1, newCount: 5, header: '@@ -1,5 +1,5 @@', lines: [L('context', 'one', 1, 1), L('context', 'two', 2, 2), L('removed', 'let total = price * count;', 3, null), L('added', 'let total = price * amount;', null, 3), L('context', 'four', 4, 4), L('context', 'five', 5, 5)] },
    { oldStart: 17, oldCount: 3, newStart: 17, newCount: 4, header: '@@ -17,3 +17,4 @@ tail', lines: [L('context', 'l17', 17, 17), L('context', 'l18', 18, 18), L('context', 'l19', 19, 19), L('added', 'added at 20', null, 20)] },
  ],
};
const WHOLE = {
  ...A_DIFF,
  hunks: [{
    oldStart: 1, oldCount: 22, newStart: 1, newCount: 23, header: '@@ -1,22 +1,23 @@',
    lines: [
      L('context', 'one', 1, 1), L('context', 'two', 2, 2), L('removed', 'let total = price * count;', 3, null), L('added', 'let total = price * amount;', null, 3),
      ...Array.from({ length: 16 }, (_, i) => L('context', i < 2 ? ['four', 'five'][i] : `l${i + 4}`, i + 4, i + 4)),
      L('added', 'added at 20', null, 20), L('context', 'l20', 20, 21), L('context', 'l21', 21, 22), L('context', 'l22', 22, 23),
    ],
  }],
};
const FILES = [
  { path: 'a.txt', index: 'modified', worktree: 'modified' },
  { path: 'b.txt', index: 'unmodified', worktree: 'modified' },
  { path: 'dir/new.txt', index: 'untracked', worktree: 'untracked' },
];

async function openRepo(extra: Record<string, unknown> = {}) {
  const s = await open(browser, { answers: { ...repoAnswers('/r', { files: FILES }), repo_diff: { resolve: A_DIFF }, repo_stage_lines: { resolve: null }, ...extra } as never });
  await openFromStart(s);
  return s;
}
const callsOf = async (s: Session, name: string) => (await s.calls()).filter((c) => c.command === name).map((c) => c.args);
const lineRow = (p: Page, text: string) => p.locator('[data-testid="diff-viewer"] [data-kind]', { hasText: text }).first();

describe('staging panel', () => {
  it('lists a partly staged file on both sides, opens its diff, stages with Space and marks the open row', async () => {
    const s = await openRepo({ repo_stage: { resolve: null } });
    const p = s.page;
    expect(await p.getByTestId('unstaged-row').evaluateAll((els) => els.map((e) => e.getAttribute('data-path')))).toEqual(['a.txt', 'b.txt', 'dir/new.txt']);
    expect(await p.getByTestId('staged-row').evaluateAll((els) => els.map((e) => e.getAttribute('data-path')))).toEqual(['a.txt']);
    // the row shows the last path part; the full path is its hover text
    expect(await p.locator('[data-testid="unstaged-row"][data-path="dir/new.txt"] span[title="dir/new.txt"]').textContent()).toBe('new.txt');
    await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').click();
    await p.getByTestId('diff-viewer').waitFor();
    expect(await callsOf(s, 'repo_diff')).toEqual([{ path: '/r', file: 'a.txt', staged: false, context: null }]);
    expect(await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').getAttribute('aria-selected')).toBe('true');
    expect(await p.locator('[data-testid="staged-row"][data-path="a.txt"]').getAttribute('aria-selected')).toBe('false');
    await p.locator('[data-testid="unstaged-row"][data-path="b.txt"]').focus();
    await p.keyboard.press('Space');
    await expect.poll(() => callsOf(s, 'repo_stage')).toEqual([{ path: '/r', files: ['b.txt'] }]);
    await s.context.close();
  });

  it('Commit is possible with staged files and a message; amend fills the newest message and turns back', async () => {
    const s = await openRepo({ repo_commit: { resolve: { label: 'Committed', action: { kind: 'noop' }, undoable: false } } });
    const p = s.page;
    expect(await p.getByTestId('commit').isDisabled()).toBe(true);
    await p.getByTestId('commit-message').fill('  Message  ');
    expect(await p.getByTestId('commit').isDisabled()).toBe(false);
    await p.getByTestId('commit-message').fill('');
    await p.getByTestId('amend-toggle').click();
    await expect.poll(() => p.getByTestId('commit-message').inputValue()).toBe('Commit 0');
    expect(await p.getByTestId('commit').textContent()).toBe('Amend commit');
    await p.getByTestId('amend-toggle').click();
    await expect.poll(() => p.getByTestId('commit-message').inputValue()).toBe('');
    await p.getByTestId('commit-message').fill('  Message  ');
    await p.getByTestId('commit-message').press('Control+Enter');
    await expect.poll(() => callsOf(s, 'repo_commit')).toEqual([{ path: '/r', message: 'Message' }]);
    await expect.poll(() => p.getByTestId('commit-message').inputValue()).toBe('');
    await s.context.close();
  });
});

describe('conflicted files', () => {
  it('a conflicted row opens the resolver, not the diff viewer', async () => {
    const file = { path: 'c.txt', binary: false, resolved: false, segments: [{ kind: 'conflict', ours: ['a'], theirs: ['b'], base: [], ours_label: 'HEAD', theirs_label: 'x' }] };
    const s = await open(browser, {
      answers: {
        ...repoAnswers('/r', { files: [{ path: 'c.txt', index: 'unmerged', worktree: 'unmerged' }] }),
        repo_conflict_state: { resolve: { op: 'merge', files: ['c.txt'] } },
        repo_conflict_file: { resolve: file },
      } as never,
    });
    await openFromStart(s);
    await s.page.locator('[data-testid="unstaged-row"][data-path="c.txt"]').click();
    await s.page.getByTestId('conflict-resolver').waitFor();
    expect(await callsOf(s, 'repo_diff')).toEqual([]);
    await s.context.close();
  });
});

describe('diff viewer', () => {
  it('highlights the changed word, selects lines, stages the chosen ones and reloads the file', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').click();
    await p.getByTestId('diff-viewer').waitFor();
    expect(await p.locator('[data-testid="diff-viewer"] [data-word="changed"]').allTextContents()).toEqual(['count', 'amount']);
    const [first, second] = [p.getByTestId('hunk-header').nth(0), p.getByTestId('hunk-header').nth(1)];
    expect(await first.getByRole('button').allTextContents()).toEqual(['Discard hunk', 'Stage hunk']);
    // deselect the removed line: the hunk is partial, its buttons say "lines"
    await lineRow(p, 'price * count').click();
    expect(await lineRow(p, 'price * count').getAttribute('data-selected')).toBe('false');
    expect(await first.getByTestId('hunk-count').textContent()).toBe('1/2');
    expect(await first.getByTestId('hunk-apply').textContent()).toBe('Stage lines');
    await s.answer('repo_diff', { resolve: A_DIFF }); // a new diff object, as from the back end
    await first.getByTestId('hunk-apply').click();
    await expect.poll(() => callsOf(s, 'repo_stage_lines')).toEqual([{ path: '/r', file: 'a.txt', hunkIndex: 0, selected: [3], unstage: false }]);
    // the file is fetched again afterwards and every line starts selected
    await expect.poll(async () => (await callsOf(s, 'repo_diff')).length).toBe(2);
    await expect.poll(() => lineRow(p, 'price * count').getAttribute('data-selected')).toBe('true');
    // deselecting every line disables both buttons
    await second.getByRole('checkbox').click();
    expect(await second.getByTestId('hunk-apply').isDisabled()).toBe(true);
    expect(await second.getByRole('button', { name: 'Discard hunk' }).isDisabled()).toBe(true);
    await s.context.close();
  });

  it('expands the hidden lines between hunks from the whole-file diff and collapses them again', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').click();
    const gap = p.getByTestId('diff-gap');
    await gap.first().waitFor();
    // lines 6..16 hidden before the second hunk; the first hunk starts at line 1, so no gap there
    expect(await gap.allTextContents()).toEqual(['⋯ Expand 11 hidden lines']);
    await s.answer('repo_diff', { resolve: WHOLE });
    await gap.click();
    await lineRow(p, 'l10').waitFor();
    expect((await callsOf(s, 'repo_diff')).at(-1)).toEqual({ path: '/r', file: 'a.txt', staged: false, context: 100000 });
    expect(await p.getByTestId('diff-gap').allTextContents()).toEqual(['⋯ Collapse', '⋯ Expand remaining lines']);
    await p.getByTestId('diff-gap').first().click();
    await expect.poll(() => lineRow(p, 'l10').count()).toBe(0);
    await s.context.close();
  });

  it('in the whole-file view a chosen line is staged by its place in the back end hunks', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').click();
    await p.getByTestId('diff-viewer').waitFor();
    await s.answer('repo_diff', { resolve: WHOLE });
    await p.getByTestId('diff-expand').click();
    await expect.poll(() => p.getByTestId('hunk-header').count()).toBe(1);
    // keep only "added at 20": index 20 of the whole-file hunk, index 3 of the back end's second hunk
    await lineRow(p, 'price * count').click();
    await lineRow(p, 'price * amount').click();
    await s.answer('repo_diff', { resolve: A_DIFF });
    await p.getByTestId('hunk-apply').click();
    await expect.poll(() => callsOf(s, 'repo_stage_lines')).toEqual([{ path: '/r', file: 'a.txt', hunkIndex: 1, selected: [3], unstage: false }]);
    await s.context.close();
  });

  it('shows the chosen file with its buttons at once and its rows when the diff arrives; of two quick choices only the later; a failed load leaves what was shown', async () => {
    const s = await openRepo();
    const p = s.page;
    // the back end's diffs wait until the test answers each one, in any order
    await p.evaluate(() => {
      const w = window as unknown as { __stub: { answers: Record<string, unknown> }; __held: { ok: (v: unknown) => void; no: (e: unknown) => void }[] };
      w.__held = [];
      w.__stub.answers.repo_diff = { get resolve() { return new Promise((ok, no) => w.__held.push({ ok, no })); } };
    });
    const held = (i: number, diff: unknown) => p.evaluate(([k, d]) => (window as unknown as { __held: { ok: (v: unknown) => void }[] }).__held[k as number].ok(d), [i, diff] as const);
    const refused = (i: number) => p.evaluate((k) => (window as unknown as { __held: { no: (e: unknown) => void }[] }).__held[k].no({ code: 'git_failed', message: 'cannot read the file' }), i);
    const rows = () => p.locator('[data-testid="diff-body"] [data-kind]');
    const row = (path: string) => p.locator(`[data-testid="unstaged-row"][data-path="${path}"]`);
    const NEW_DIFF = { path: 'dir/new.txt', oldPath: null, binary: false, hunks: [{ oldStart: 0, oldCount: 0, newStart: 1, newCount: 1, header: '@@ -0,0 +1 @@', lines: [L('added', 'the new file', null, 1)] }] };

    await row('a.txt').click();
    await p.getByTestId('diff-viewer').waitFor();
    expect(await p.getByTestId('diff-path').textContent()).toBe('a.txt');
    expect(await p.getByTestId('diff-count').textContent()).toBe('1/3');
    for (const id of ['diff-apply-file', 'diff-expand', 'diff-unified', 'diff-close']) expect(await p.getByTestId(id).isVisible(), id).toBe(true);
    expect(await rows().count()).toBe(0);
    expect(await row('a.txt').getAttribute('aria-selected')).toBe('true');
    // no flash of a loading text: it fades in only if the answer takes a while
    await expect.poll(() => p.getByTestId('diff-pending').evaluate((el) => getComputedStyle(el).opacity)).toBe('1');
    await shot(p, 'changes-diff-pending');
    await held(0, A_DIFF);
    await lineRow(p, 'price * amount').waitFor();
    expect(await p.getByTestId('diff-pending').count()).toBe(0);
    expect(await p.getByTestId('diff-path').textContent()).toBe('a.txt');

    // b.txt, then at once dir/new.txt: the later answers first, the earlier one's late answer is dropped
    await row('b.txt').click();
    await row('dir/new.txt').click();
    expect(await p.getByTestId('diff-path').textContent()).toBe('dir/new.txt');
    expect(await rows().count()).toBe(0);
    await held(2, NEW_DIFF);
    await lineRow(p, 'the new file').waitFor();
    await held(1, { ...A_DIFF, path: 'b.txt' });
    await p.waitForTimeout(300);
    expect(await p.getByTestId('diff-path').textContent()).toBe('dir/new.txt');
    expect(await rows().allTextContents()).toEqual([expect.stringContaining('the new file')]);

    // another file that cannot be read: what was shown comes back, with the error
    await row('b.txt').click();
    expect(await p.getByTestId('diff-path').textContent()).toBe('b.txt');
    await refused(3);
    await expect.poll(() => p.getByTestId('toast').textContent()).toContain('cannot read the file');
    expect(await p.getByTestId('diff-path').textContent()).toBe('dir/new.txt');
    await lineRow(p, 'the new file').waitFor();
    expect(await row('b.txt').getAttribute('aria-selected')).toBe('false');

    // closed while on its way: the answer does not open it again; from nothing, a failure shows nothing
    await p.getByTestId('diff-close').click();
    await row('a.txt').click();
    await p.locator('body').press('Escape');
    await p.getByTestId('diff-viewer').waitFor({ state: 'detached' });
    await held(4, A_DIFF);
    await row('b.txt').click();
    await p.getByTestId('diff-viewer').waitFor();
    await refused(5);
    await p.getByTestId('diff-viewer').waitFor({ state: 'detached' });
    await p.waitForTimeout(200);
    expect(await p.getByTestId('diff-viewer').count()).toBe(0);

    // another branch checked out while a diff is on its way: the old branch's diff does not open over it
    await s.answer('repo_checkout', { resolve: { label: 'x', action: { kind: 'noop' }, undoable: true } });
    await row('a.txt').click();
    await p.getByTestId('diff-viewer').waitFor();
    await p.getByTestId('branch-other').dblclick();
    await p.getByTestId('diff-viewer').waitFor({ state: 'detached' });
    await held(6, A_DIFF);
    await p.waitForTimeout(300);
    expect(await p.getByTestId('diff-viewer').count()).toBe(0);
    await s.context.close();
  });

  it('the rows laid out while a diff loads are unseen, take no room or focus, and leave nothing of theirs in the next file', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.evaluate(() => {
      const w = window as unknown as { __stub: { answers: Record<string, unknown> }; __held: ((v: unknown) => void)[] };
      w.__held = [];
      w.__stub.answers.repo_diff = { get resolve() { return new Promise((ok) => w.__held.push(ok)); } };
    });
    const held = (i: number, diff: unknown) => p.evaluate(([k, d]) => (window as unknown as { __held: ((v: unknown) => void)[] }).__held[k as number](d), [i, diff] as const);
    const all = p.locator('[data-testid="diff-viewer"] [data-kind]');
    const shown = p.locator('[data-testid="diff-body"] [data-kind]');
    const loading = async () => {
      await p.getByTestId('diff-pending').waitFor();
      expect(await shown.count()).toBe(0);
      expect(await p.getByTestId('hunk-header').count()).toBe(0);
      const pane = await p.locator('.dv-pane').evaluate((el) => {
        const rows = [...el.querySelectorAll('.dv-list > *')];
        const controls = [...el.querySelectorAll('.dv-list :is(button, input, [role="button"])')];
        return {
          made: rows.length > 0,
          room: el.scrollHeight <= el.clientHeight && el.scrollWidth <= el.clientWidth,
          // the made-up rows are under nothing the pointer reaches, and no control of theirs takes the focus
          hit: rows.filter((c) => { const r = c.getBoundingClientRect(); const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2); return !!at && c.contains(at); }).length,
          tab: controls.filter((c) => (c as HTMLElement).tabIndex >= 0).length,
          hidden: el.querySelector('.dv-frame')?.getAttribute('aria-hidden'),
        };
      });
      expect(pane).toEqual({ made: true, room: true, hit: 0, tab: 0, hidden: 'true' });
    };
    const A_ROWS = A_DIFF.hunks.reduce((n, h) => n + h.lines.length, 0);

    await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').click();
    await loading();
    await held(0, A_DIFF);
    await lineRow(p, 'price * amount').waitFor();
    expect(await all.count()).toBe(A_ROWS);
    expect(await shown.count()).toBe(A_ROWS);
    await lineRow(p, 'price * count').click();
    expect(await p.getByTestId('hunk-count').textContent()).toBe('1/2');

    // the next file, the same shape: written into the same rows, with its own fresh selection
    await p.locator('[data-testid="unstaged-row"][data-path="b.txt"]').click();
    await loading();
    await held(1, { ...A_DIFF, path: 'b.txt' });
    await p.getByTestId('hunk-header').first().waitFor();
    expect(await all.count()).toBe(A_ROWS);
    expect(await lineRow(p, 'price * count').getAttribute('data-selected')).toBe('true');
    expect(await p.getByTestId('hunk-count').count()).toBe(0);
    expect(await p.getByTestId('hunk-apply').allTextContents()).toEqual(['Stage hunk', 'Stage hunk']);
    expect(await p.getByTestId('diff-gap').allTextContents()).toEqual(['⋯ Expand 11 hidden lines']);
    await s.context.close();
  });

  it('moves to the previous and next file with the buttons and [ ], switches layouts, closes with Escape', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.locator('[data-testid="unstaged-row"][data-path="a.txt"]').click();
    await p.getByTestId('diff-viewer').waitFor();
    expect(await p.getByTestId('diff-count').textContent()).toBe('1/3');
    expect(await p.getByTestId('diff-prev').isDisabled()).toBe(true);
    await s.answer('repo_diff', { resolve: { ...A_DIFF, path: 'b.txt' } });
    await p.getByTestId('diff-next').click();
    await expect.poll(() => p.getByTestId('diff-count').textContent()).toBe('2/3');
    await s.answer('repo_diff', { resolve: { ...A_DIFF, path: 'dir/new.txt' } });
    await p.locator('body').press(']');
    await expect.poll(() => p.getByTestId('diff-count').textContent()).toBe('3/3');
    await p.locator('body').press('[');
    await expect.poll(() => p.getByTestId('diff-count').textContent()).toBe('2/3');
    expect((await callsOf(s, 'repo_diff')).map((a) => a.file)).toEqual(['a.txt', 'b.txt', 'dir/new.txt', 'b.txt']);
    // split: no check boxes or hunk buttons, and the choice is kept in the settings
    await p.getByTestId('diff-split').click();
    await p.locator('[data-testid="diff-body"][data-layout="split"]').waitFor();
    expect(await p.getByTestId('hunk-header').count()).toBe(0);
    expect(await p.locator('[data-testid="diff-viewer"] [data-word="changed"]').count()).toBe(2);
    expect(JSON.parse((await p.evaluate(() => localStorage.getItem('tarnvik.settings')))!).diffView).toBe('split');
    await p.getByTestId('diff-unified').click();
    await p.getByTestId('hunk-header').first().waitFor();
    await p.locator('body').press('Escape');
    await p.getByTestId('diff-viewer').waitFor({ state: 'detached' });
    await s.context.close();
  });
});

describe('commit detail', () => {
  it('opens from the history with its files and loads small ones at once; Escape closes it', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openDemo(p);
    await p.getByTestId('commit-row').nth(2).click();
    const detail = p.getByTestId('commit-detail');
    await detail.waitFor();
    await detail.getByTestId('diffstat').waitFor();
    expect(await detail.getByTestId('diffstat').textContent()).toContain('3 files changed');
    await expect.poll(() => detail.getByTestId('diff-file-row').count()).toBe(3);
    expect(await detail.locator('[data-kind="added"]').count()).toBeGreaterThan(0);
    // folding a file leaves its single row
    const before = await detail.locator('[data-kind]').count();
    await detail.getByTestId('diff-file-row').first().click();
    await expect.poll(() => detail.locator('[data-kind]').count()).toBeLessThan(before);
    await p.locator('body').press('Escape');
    await detail.waitFor({ state: 'detached' });
    await s.context.close();
  });
});

describe('palette and shortcut sheet', () => {
  it('Ctrl+K ranks commands as typed and runs the chosen one; ? opens the sheet with Linux key names', async () => {
    const s = await openRepo({ repo_pull: { resolve: { kind: 'upToDate' } } });
    const p = s.page;
    await p.keyboard.press('Control+k');
    const palette = p.getByTestId('command-palette');
    await palette.waitFor();
    const groups = await palette.locator('#palette-list > div > div:first-child:not([role])').allTextContents();
    expect(groups).toEqual(['Actions', 'View', 'Switch branch', 'App']);
    await p.getByTestId('palette-input').fill('pul');
    expect(await palette.getByTestId('palette-row').allTextContents()).toEqual(['PullCtrl+Shift+L']);
    await p.getByTestId('palette-input').fill('zzzz');
    expect(await palette.textContent()).toContain('No matching commands');
    await p.getByTestId('palette-input').fill('pul');
    await p.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await expect.poll(async () => (await callsOf(s, 'repo_pull')).length).toBe(1);

    await p.locator('body').press('?');
    const sheet = p.getByTestId('shortcuts-dialog');
    await sheet.waitFor();
    expect(await sheet.textContent()).toContain('Ctrl');
    expect(await sheet.textContent()).not.toContain('⌘');
    await p.getByTestId('shortcuts-search').fill('next changed');
    expect(await sheet.getByTestId('shortcut-row').allTextContents()).toEqual(['Next changed file]']);
    await s.context.close();
  });

  it('the rename entry opens the rename dialog for the current branch and renames it', async () => {
    const s = await openRepo({ repo_rename_branch: { resolve: { label: 'Renamed', action: { kind: 'renameBranch', from: 'trunk', to: 'main' }, undoable: true } } });
    const p = s.page;
    await p.keyboard.press('Control+k');
    await p.getByTestId('palette-input').fill('rename');
    const palette = p.getByTestId('command-palette');
    expect(await palette.getByTestId('palette-row').allTextContents()).toEqual(['Rename branch main…']);
    await p.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    const input = p.getByTestId('rename-input');
    await input.waitFor();
    expect(await input.inputValue()).toBe('main');
    await input.fill('trunk');
    await p.getByTestId('rename-action').click();
    await expect.poll(async () => (await callsOf(s, 'repo_rename_branch')).at(-1)).toMatchObject({ old: 'main', newName: 'trunk' });
    await s.context.close();
  });
});

describe('changes screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    const p = s.page;
    await openDemo(p);
    await p.getByTestId('commit-graph').waitFor();
    await p.locator('[data-testid="unstaged-row"]').first().click();
    await p.getByTestId('diff-viewer').waitFor();
    await p.waitForTimeout(400);
    await shot(p, `changes-diff-${name}`);
    await p.getByTestId('diff-split').click();
    await p.waitForTimeout(300);
    await shot(p, `changes-split-${name}`);
    await p.getByTestId('diff-unified').click();
    await p.locator('body').press('Escape');
    await p.getByTestId('diff-viewer').waitFor({ state: 'detached' });
    await p.getByTestId('commit-row').nth(3).locator('text=Stage single lines').click();
    await p.getByTestId('commit-detail').getByTestId('diffstat').waitFor();
    await p.waitForTimeout(400);
    await shot(p, `changes-commit-${name}`);
    await p.locator('body').press('Escape');
    await p.keyboard.press('Control+k');
    await p.getByTestId('command-palette').waitFor();
    await p.waitForTimeout(300);
    await shot(p, `changes-palette-${name}`);
    await p.keyboard.press('Escape');
    await p.getByTestId('command-palette').waitFor({ state: 'detached' });
    await p.locator('body').press('?');
    await p.getByTestId('shortcuts-dialog').waitFor();
    await p.waitForTimeout(300);
    await shot(p, `changes-shortcuts-${name}`);
    await s.context.close();
  });
});
