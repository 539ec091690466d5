// The history tools against a scripted shell: file history, the file browser, code search, blame's
// service source and History action, and the compare view in the centre area; screenshots of each
// against the demo back end in light, dark and Chinese, and at the smallest window.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { commit, openFromStart, repoAnswers } from './fixtures';
import { launch, open, shot, type Session } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const REPO = '/tmp/tools-repo';
const callsOf = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command);
const lastCall = async (s: Session, command: string) => (await callsOf(s, command)).at(-1);

async function openRepo(options: { answers?: Record<string, unknown>; branch?: string; storage?: Record<string, string>; viewport?: { width: number; height: number } } = {}) {
  const s = await open(browser, {
    storage: options.storage,
    viewport: options.viewport,
    answers: { ...repoAnswers(REPO, { branch: options.branch, commits: 6 }), ...(options.answers as Record<string, never>) },
  });
  await openFromStart(s);
  return s;
}

async function palette(p: Page, text: string) {
  await p.keyboard.press('Control+k');
  await p.getByTestId('command-palette').waitFor();
  await p.getByTestId('palette-input').fill(text);
  await p.keyboard.press('Enter');
}

const diffOf = (path: string, added: string) => ({
  path, oldPath: null, binary: false,
  hunks: [{ oldStart: 1, oldCount: 1, newStart: 1, newCount: 1, header: '', lines: [
    { kind: 'removed', content: 'before', oldLineno: 1, newLineno: null },
    { kind: 'added', content: added, oldLineno: null, newLineno: 1 },
  ] }],
});

describe('file history', () => {
  it('lists the commits of the picked file, shows the first one\'s change, follows a selection and opens the commit', async () => {
    const s = await openRepo({
      answers: { repo_file_history: { resolve: [commit(1, 'Touch a.ts'), commit(3, 'Create a.ts')] }, repo_file_diff_at: { resolve: diffOf('src/a.ts', 'first change') }, repo_commit_diff_stat: { resolve: { base: '', files: [] } } },
    });
    const p = s.page;
    await s.answer('dialog:open', { resolve: `${REPO}/src/a.ts` });
    await palette(p, 'File history');
    const view = p.getByTestId('file-history-view');
    await view.getByText('first change').waitFor();
    expect((await lastCall(s, 'repo_file_history'))?.args).toMatchObject({ path: REPO, file: 'src/a.ts', limit: 200 });
    expect((await lastCall(s, 'repo_file_diff_at'))?.args).toMatchObject({ oid: commit(1).oid, file: 'src/a.ts' });
    expect(await view.innerText()).toContain('2 commits');
    await s.answer('repo_file_diff_at', { resolve: diffOf('src/a.ts', 'creation') });
    const rows = view.getByTestId('file-history-row');
    await rows.nth(1).focus();
    await p.keyboard.press('Enter');
    await view.getByText('creation').waitFor();
    expect(await rows.nth(1).getAttribute('aria-selected')).toBe('true');
    expect((await lastCall(s, 'repo_file_diff_at'))?.args.oid).toBe(commit(3).oid);
    await view.getByTestId('file-history-open-commit').click();
    await view.waitFor({ state: 'detached' });
    await expect.poll(() => p.getByTestId('commit-title').textContent()).toBe('Commit 3');
    await s.context.close();
  });

  it('a file without history shows the empty text and the selection prompt; a failing change shows the banner', async () => {
    const s = await openRepo({ answers: { repo_file_history: { resolve: [] } } });
    const p = s.page;
    await s.answer('dialog:open', { resolve: `${REPO}/gone.txt` });
    await palette(p, 'File history');
    const view = p.getByTestId('file-history-view');
    await view.getByText('No history for this file.').waitFor();
    expect(await view.innerText()).toContain('Select a commit to see this file\'s change.');
    expect(await callsOf(s, 'repo_file_diff_at')).toHaveLength(0);
    await p.keyboard.press('Escape');
    await view.waitFor({ state: 'hidden' });
    await s.answer('repo_file_history', { resolve: [commit(2)] });
    await s.answer('repo_file_diff_at', { reject: 'fatal: bad object' });
    await palette(p, 'File history');
    await view.getByTestId('error-banner').waitFor();
    expect(await view.innerText()).not.toContain('Loading change…');
    await s.context.close();
  });
});

describe('blame sources and actions', () => {
  const forgeRepo = { baseUrl: 'https://halvane.example', owner: 'team', name: 'app' };
  const local = [{ oid: commit(1).oid, lineNo: 1, author: 'Ann', authorTime: 1797000000, summary: 'Local summary', content: 'local text' }];
  const served = { lines: [{ sha: commit(2).oid, short: '0000002', author: 'Server', date: '2026-12-01T10:00:00Z', summary: 'Served summary', line_no: 1, content: 'served text' }] };

  it('offers the service\'s blame when it can, asks it for the branch, and another file starts on the local blame again', async () => {
    const s = await openRepo({
      branch: 'feature',
      answers: { forge_repo: { resolve: forgeRepo }, forge_capabilities: { resolve: ['Refs', 'Log', 'Diff', 'Blame'] }, repo_blame: { resolve: local }, forge_blame: { resolve: served } },
    });
    const p = s.page;
    await s.answer('dialog:open', { resolve: `${REPO}/src/a.ts` });
    await palette(p, 'Blame a file');
    const view = p.getByTestId('blame-view');
    await view.getByText('local text').waitFor();
    await view.getByTestId('blame-source').getByText('Forge').click();
    await view.getByText('served text').waitFor();
    expect((await lastCall(s, 'forge_blame'))?.args).toMatchObject({ repo: forgeRepo, reference: 'feature', path: 'src/a.ts' });
    // History closes the blame and opens the file's history
    await s.answer('repo_file_history', { resolve: [] });
    await view.getByTestId('blame-history').click();
    await p.getByTestId('file-history-view').getByText('No history for this file.').waitFor();
    expect((await lastCall(s, 'repo_file_history'))?.args.file).toBe('src/a.ts');
    await p.keyboard.press('Escape');
    await p.getByTestId('file-history-view').waitFor({ state: 'hidden' });
    const blames = (await callsOf(s, 'repo_blame')).length;
    await s.answer('dialog:open', { resolve: `${REPO}/src/b.ts` });
    await palette(p, 'Blame a file');
    await expect.poll(async () => (await callsOf(s, 'repo_blame')).length).toBe(blames + 1);
    expect((await lastCall(s, 'repo_blame'))?.args.file).toBe('src/b.ts');
    expect(await view.getByTestId('blame-source').getByText('Local').getAttribute('aria-pressed')).toBe('true');
    await s.context.close();
  });

  it('without the capability there is no source switch', async () => {
    const s = await openRepo({ answers: { forge_repo: { resolve: forgeRepo }, forge_capabilities: { resolve: ['Refs', 'Log', 'Diff'] }, repo_blame: { resolve: local } } });
    await s.answer('dialog:open', { resolve: `${REPO}/src/a.ts` });
    await palette(s.page, 'Blame a file');
    await s.page.getByTestId('blame-view').getByText('local text').waitFor();
    await expect.poll(async () => (await callsOf(s, 'forge_capabilities')).length).toBeGreaterThan(0);
    expect(await s.page.getByTestId('blame-source').count()).toBe(0);
    await s.context.close();
  });
});

describe('file browser', () => {
  const tree: Record<string, unknown[]> = {
    '': [
      { name: 'src', path: 'src', kind: 'tree', size: null },
      { name: 'vendor', path: 'vendor', kind: 'submodule', size: null },
      { name: 'logo.png', path: 'logo.png', kind: 'blob', size: 1024 },
      { name: 'README.md', path: 'README.md', kind: 'blob', size: 1023 },
    ],
    src: [{ name: 'main.c', path: 'src/main.c', kind: 'blob', size: 30 }],
  };

  it('walks folders, reads a file with numbered lines, goes back through the breadcrumb and lists branches and tags only', async () => {
    const refs = [
      { name: 'refs/heads/main', kind: 'local_branch', target: commit(0).oid, symbolicTarget: null },
      { name: 'refs/tags/v1.0', kind: 'tag', target: commit(2).oid, symbolicTarget: null },
      { name: 'refs/remotes/origin/main', kind: 'remote_branch', target: commit(0).oid, symbolicTarget: null },
    ];
    const s = await open(browser, { answers: { ...repoAnswers(REPO, { commits: 3, refs }), repo_list_tree: { resolve: tree[''] } } });
    await openFromStart(s);
    const p = s.page;
    await palette(p, 'Browse files');
    const dialog = p.getByTestId('files-dialog');
    await dialog.getByText('README.md').waitFor();
    expect((await lastCall(s, 'repo_list_tree'))?.args).toMatchObject({ rev: 'main', treePath: '' });
    const text = await dialog.getByTestId('files-list').innerText();
    expect(text).toContain('1023 B');
    expect(text).toContain('1.0 KB');
    expect(text).toContain('submodule');
    // a submodule opens nothing
    await dialog.getByTestId('files-entry').filter({ hasText: 'vendor' }).click();
    expect(await callsOf(s, 'repo_read_blob')).toHaveLength(0);
    await s.answer('repo_list_tree', { resolve: tree.src });
    await dialog.getByText('src', { exact: true }).click();
    await dialog.getByText('main.c').waitFor();
    expect((await lastCall(s, 'repo_list_tree'))?.args.treePath).toBe('src');
    await s.answer('repo_read_blob', { resolve: { path: 'src/main.c', text: 'int main() {\n\n  return 0;\n}\n', binary: false, truncated: false, size: 30 } });
    await dialog.getByText('main.c').click();
    await dialog.getByTestId('files-table').waitFor();
    expect(await dialog.getByTestId('files-table').textContent()).toBe('1int main() {2 3  return 0;4}');
    expect(await dialog.getByTestId('files-crumbs').textContent()).toBe('root/src/main.c');
    await dialog.getByTestId('files-crumbs').getByText('src').click();
    await dialog.getByText('main.c').waitFor();
    expect(await dialog.getByTestId('files-blob').count()).toBe(0);
    await dialog.getByTestId('files-rev').click({ force: true });
    const options = await p.getByRole('option').allTextContents();
    expect(options).toEqual(['main', 'v1.0']);
    await p.keyboard.press('Escape');
    await s.context.close();
  });

  it.each([
    ['a binary blob', { binary: true, truncated: false, size: 2048, text: '' }, 'Binary file (2.0 KB) — not shown.'],
    ['a truncated blob', { binary: false, truncated: true, size: 3 * 1024 * 1024, text: '' }, 'File too large to preview (3.0 MB).'],
  ])('%s is described, not shown', async (_n, blob, want) => {
    const s = await openRepo({ answers: { repo_list_tree: { resolve: tree[''] }, repo_read_blob: { resolve: { path: 'logo.png', ...blob } } } });
    await palette(s.page, 'Browse files');
    const dialog = s.page.getByTestId('files-dialog');
    await dialog.getByText('logo.png').click();
    await dialog.getByText(want).waitFor();
    await s.context.close();
  });

  it('a text of 401 lines is windowed, one of 400 is a plain table', async () => {
    const lines = (n: number) => `${Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n')}\n`;
    const s = await openRepo({ answers: { repo_list_tree: { resolve: tree[''] }, repo_read_blob: { resolve: { path: 'README.md', text: lines(400), binary: false, truncated: false, size: 1 } } } });
    const p = s.page;
    await palette(p, 'Browse files');
    const dialog = p.getByTestId('files-dialog');
    await dialog.getByText('README.md').click();
    await dialog.getByTestId('files-table').waitFor();
    expect(await dialog.getByText('line 400', { exact: true }).count()).toBe(1);
    await s.answer('repo_read_blob', { resolve: { path: 'README.md', text: lines(401), binary: false, truncated: false, size: 1 } });
    await dialog.getByTestId('files-crumbs').getByText('root').click();
    await dialog.getByText('README.md').click();
    await dialog.locator('[data-virtual-rows="401"]').waitFor();
    expect(await dialog.getByTestId('files-table').count()).toBe(0);
    expect(await dialog.getByText('line 401', { exact: true }).count()).toBe(0);
    await dialog.getByTestId('files-blob').evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await dialog.getByText('line 401', { exact: true }).waitFor();
    await s.context.close();
  });
});

describe('code search', () => {
  const matches = [
    { path: 'src/app/main.ts', line: 3, text: 'const Token = token.trim(); // TOKEN' },
    { path: 'README.md', line: 9, text: 'Set the token first.' },
    { path: 'src/app/main.ts', line: 12, text: 'return token;' },
  ];

  it('asks nothing under two characters, asks once for the last query, groups and marks matches, and opens a file in the browser', async () => {
    const s = await openRepo({ branch: 'feature', answers: { repo_search_code: { resolve: matches }, repo_list_tree: { resolve: [{ name: 'main.ts', path: 'src/app/main.ts', kind: 'blob', size: 40 }] }, repo_read_blob: { resolve: { path: 'src/app/main.ts', text: 'const Token = 1;\n', binary: false, truncated: false, size: 17 } } } });
    const p = s.page;
    await palette(p, 'Search code');
    const dialog = p.getByTestId('code-search-dialog');
    const input = dialog.getByTestId('code-search-input');
    await input.fill('t');
    await dialog.getByText('Type at least 2 characters to search.').waitFor();
    // Both edits land within the pause (a loaded machine could otherwise let the pause end between two fills).
    await input.evaluate((el: HTMLInputElement) => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      for (const v of ['to', 'token ']) {
        set.call(el, v);
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    await dialog.getByTestId('code-search-summary').waitFor();
    const searches = await callsOf(s, 'repo_search_code');
    expect(searches.map((c) => c.args)).toEqual([{ path: REPO, query: 'token', rev: 'feature', limit: 200 }]);
    expect(await dialog.getByTestId('code-search-summary').innerText()).toBe('3 matches in 2 files');
    expect(await dialog.getByTestId('code-search-file').allInnerTexts()).toEqual([expect.stringContaining('src/app/main.ts'), expect.stringContaining('README.md')]);
    expect(await dialog.getByTestId('code-search-line').first().locator('mark').allTextContents()).toEqual(['Token', 'token', 'TOKEN']);
    await dialog.getByTestId('code-search-file').first().click();
    await dialog.waitFor({ state: 'hidden' });
    const files = p.getByTestId('files-dialog');
    await files.getByText('const Token = 1;').waitFor();
    expect(await files.getByTestId('files-crumbs').textContent()).toBe('root/src/app/main.ts');
    expect((await lastCall(s, 'repo_list_tree'))?.args).toMatchObject({ rev: 'feature', treePath: 'src/app' });
    expect((await lastCall(s, 'repo_read_blob'))?.args).toMatchObject({ rev: 'feature', treePath: 'src/app/main.ts' });
    await s.context.close();
  });

  it('says when nothing matched, notes a capped answer, and shows a failure in a closable banner', async () => {
    const many = Array.from({ length: 200 }, (_, i) => ({ path: `f${i % 7}.txt`, line: i + 1, text: 'needle' }));
    const s = await openRepo({ answers: { repo_search_code: { resolve: [] } } });
    const p = s.page;
    await palette(p, 'Search code');
    const dialog = p.getByTestId('code-search-dialog');
    const input = dialog.getByTestId('code-search-input');
    await input.fill('zz');
    await dialog.getByText('No matches for “zz”.').waitFor();
    await s.answer('repo_search_code', { resolve: many });
    await input.fill('needle');
    await expect.poll(() => dialog.getByTestId('code-search-summary').textContent()).toBe('200 matches in 7 files (showing the first 200)');
    await s.answer('repo_search_code', { reject: 'fatal: bad revision' });
    await input.fill('needles');
    await dialog.getByTestId('error-banner').waitFor();
    await dialog.getByTestId('error-banner').getByRole('button', { name: 'Close' }).click();
    await dialog.getByTestId('error-banner').waitFor({ state: 'detached' });
    await s.context.close();
  });
});

describe('compare view', () => {
  const stat = {
    ahead: [commit(0), commit(1)], behind: [commit(4)],
    files: [
      { path: 'src/app/AppRoot.tsx', oldPath: null, status: 'modified', added: 12, deleted: 3, binary: false },
      { path: 'deep/one/two/file.txt', oldPath: null, status: 'added', added: 5, deleted: 0, binary: false },
      { path: 'logo.png', oldPath: null, status: 'modified', added: 0, deleted: 0, binary: true },
    ],
  };

  it('takes the centre area, lists files in tree order, folds a merged folder, keeps the view and width, and swaps', async () => {
    const s = await openRepo({
      branch: 'feature',
      answers: { repo_fork_base: { resolve: null }, repo_compare_stat: { resolve: stat }, repo_diff_files: { resolve: [diffOf('deep/one/two/file.txt', 'added text'), diffOf('src/app/AppRoot.tsx', 'root text')] } },
    });
    const p = s.page;
    await palette(p, 'Compare branches');
    const view = p.getByTestId('compare-view');
    await view.getByTestId('compare-summary').waitFor();
    // in the workspace, over the history, not a dialog
    expect(await p.getByTestId('workspace').getByTestId('compare-view').count()).toBe(1);
    expect((await lastCall(s, 'repo_compare_stat'))?.args).toMatchObject({ base: 'main', head: 'feature' });
    // flat order is the tree's depth-first order; the first file is selected and its diff shown
    expect(await view.getByTestId('compare-file').allInnerTexts()).toEqual([expect.stringMatching(/file\.txt\s+deep\/one\/two$/), expect.stringMatching(/AppRoot\.tsx\s+src\/app$/), expect.stringMatching(/logo\.png$/)]);
    await view.getByText('added text').waitFor();
    await view.getByTestId('compare-file-view').getByText('Tree').click();
    expect(await view.getByTestId('compare-folder').allInnerTexts()).toEqual(['deep/one/two', 'src/app']);
    await view.getByTestId('compare-folder').first().click();
    expect(await view.getByTestId('compare-file').count()).toBe(2);
    await view.getByTestId('compare-file').filter({ hasText: 'AppRoot.tsx' }).click();
    await view.getByText('root text').waitFor();
    expect(await p.evaluate(() => localStorage.getItem('tarnvik.compareFileView'))).toBe('tree');
    // the file pane grows to the right while dragged and is remembered; double-click resets it
    const handle = view.getByTestId('compare-resize');
    const box = (await handle.boundingBox())!;
    await p.mouse.move(box.x + 4, box.y + 40);
    await p.mouse.down();
    await p.mouse.move(box.x + 104, box.y + 40, { steps: 4 });
    await p.mouse.up();
    await expect.poll(() => p.evaluate(() => localStorage.getItem('tarnvik.compareTreeWidth'))).toBe('440');
    expect(Math.round((await view.getByTestId('compare-files').boundingBox())!.width)).toBe(440);
    await handle.dblclick();
    await expect.poll(async () => Math.round((await view.getByTestId('compare-files').boundingBox())!.width)).toBe(340);
    await view.getByTestId('compare-swap').click();
    await expect.poll(async () => (await lastCall(s, 'repo_compare_stat'))?.args).toMatchObject({ base: 'feature', head: 'main' });
    await p.keyboard.press('Escape');
    await view.waitFor({ state: 'detached' });
    await s.context.close();
  });

  it('of 1,500 changed files asks only for the diff shown, with no frame without a file', async () => {
    const many = Array.from({ length: 1500 }, (_, i) => ({ path: `src/f${String(i).padStart(4, '0')}.ts`, oldPath: null, status: 'modified', added: 2, deleted: 1, binary: false }));
    const s = await openRepo({
      branch: 'feature',
      answers: { repo_fork_base: { resolve: null }, repo_compare_stat: { resolve: { ahead: [commit(0)], behind: [], files: many } }, repo_diff_files: { resolve: [diffOf('src/f0000.ts', 'first file text')] } },
    });
    const p = s.page;
    // every text the page ever draws, even for one frame
    await p.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __drawn: string[] }).__drawn = seen;
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) seen.push(n.textContent ?? '');
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await palette(p, 'Compare branches');
    const view = p.getByTestId('compare-view');
    await view.getByTestId('compare-diff').getByText('first file text').waitFor();
    const asked = async () => (await callsOf(s, 'repo_diff_files')).flatMap((c) => c.args.paths as string[]);
    expect(await asked()).toEqual(['src/f0000.ts']);
    expect(await p.evaluate(() => (window as unknown as { __drawn: string[] }).__drawn.some((t) => t.includes('Select a file to view its diff.')))).toBe(false);
    // another file: asked for when picked, and only it
    await s.answer('repo_diff_files', { resolve: [diffOf('src/f0700.ts', 'picked file text')] });
    // only the rows in view are in the page: scroll the list to the file first
    await view.getByRole('listbox').evaluate((el) => { el.scrollTop = (el.scrollHeight * 700) / 1500; });
    await view.getByTestId('compare-file').filter({ hasText: 'f0700.ts' }).click();
    await view.getByTestId('compare-diff').getByText('picked file text').waitFor();
    expect(await asked()).toEqual(['src/f0000.ts', 'src/f0700.ts']);
    await s.context.close();
  });

  it('of 5,000 demo files draws a window of rows; keys walk the list and the tree, End selects the last file and shows its diff', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await p.getByTestId('welcome-open').click();
    await p.getByTestId('welcome-path').fill('~/demo/large-views');
    await p.getByTestId('welcome-path').press('Enter');
    await p.getByTestId('workspace').waitFor();
    await palette(p, 'Compare branches');
    const view = p.getByTestId('compare-view');
    const rows = view.getByTestId('compare-file');
    const diff = view.getByTestId('compare-diff');
    const lines = async () => [await diff.locator('[data-kind="added"]').count(), await diff.locator('[data-kind="removed"]').count()];
    await rows.first().waitFor();
    expect(await view.getByTestId('compare-files').innerText()).toMatch(/5,?000 files changed/i);
    expect(await rows.count()).toBeLessThan(60);
    // the first file is shown: part-1.ts adds 8 lines and removes 3
    const first = view.getByRole('option', { name: 'src/module-000/part-1.ts' });
    expect(await first.getAttribute('aria-selected')).toBe('true');
    await expect.poll(lines).toEqual([8, 3]);
    // one row takes Tab; End reaches the last file, focuses and selects it, and its diff is asked for and shown
    expect(await view.locator('[data-testid="compare-file"][tabindex="0"]').count()).toBe(1);
    await first.focus();
    await p.keyboard.press('End');
    const last = view.getByRole('option', { name: 'src/module-100/part-5000.ts' });
    await expect.poll(() => last.getAttribute('aria-selected')).toBe('true');
    expect(await last.evaluate((el) => el === document.activeElement && el.getAttribute('title'))).toBe('src/module-100/part-5000.ts');
    expect(await last.getAttribute('aria-posinset')).toBe('5000');
    const inside = async () => {
      const [box, list] = [await last.boundingBox(), await view.getByRole('listbox').boundingBox()];
      return box!.y >= list!.y && box!.y + box!.height <= list!.y + list!.height + 1;
    };
    expect(await inside()).toBe(true);
    await expect.poll(lines).toEqual([21, 0]);
    expect(await rows.count()).toBeLessThan(60);
    // Home and Up/Down move the selection; Enter keeps it
    await p.keyboard.press('Home');
    await p.keyboard.press('ArrowDown');
    await expect.poll(() => view.getByRole('option', { name: 'src/module-000/part-10.ts' }).getAttribute('aria-selected')).toBe('true');
    await p.keyboard.press('Enter');
    expect(await view.locator('[aria-selected="true"]').getAttribute('aria-label')).toBe('src/module-000/part-10.ts');
    // the tree keeps the shown file; Left goes to its folder and folds it, taking its rows out of the page
    await view.getByTestId('compare-file-view').getByText('Tree').click();
    const folder = view.getByTestId('compare-folder').filter({ hasText: /^module-000$/ });
    const shown = view.getByRole('treeitem', { name: 'src/module-000/part-10.ts' });
    expect(await shown.getAttribute('aria-selected')).toBe('true');
    await shown.focus();
    await p.keyboard.press('ArrowLeft');
    expect(await folder.evaluate((el) => el === document.activeElement)).toBe(true);
    await p.keyboard.press('ArrowLeft');
    expect(await folder.getAttribute('aria-expanded')).toBe('false');
    expect(await view.getByRole('treeitem', { name: 'src/module-000/part-1.ts' }).count()).toBe(0);
    await p.keyboard.press('Enter');
    expect(await folder.getAttribute('aria-expanded')).toBe('true');
    await p.keyboard.press('End');
    await expect.poll(() => view.getByRole('treeitem', { name: 'src/module-100/part-5000.ts' }).getAttribute('aria-selected')).toBe('true');
    expect(await view.locator('[data-testid="compare-file"], [data-testid="compare-folder"]').count()).toBeLessThan(80);
    await s.context.close();
  }, 120_000);

  it('the same ref on both sides asks nothing; equal refs read even; the forge chip shows "—" for an empty status', async () => {
    const s = await openRepo({
      answers: {
        repo_fork_base: { resolve: null }, repo_compare_stat: { resolve: { ahead: [], behind: [], files: [] } },
        forge_repo: { resolve: { baseUrl: 'https://halvane.example/sub', owner: 'o', name: 'r' } }, forge_compare: { resolve: { status: '', ahead_by: 0, behind_by: 2, total_commits: 0 } },
      },
      storage: { 'tarnvik.compareFileView': 'sideways' },
    });
    const p = s.page;
    await palette(p, 'Compare branches');
    const view = p.getByTestId('compare-view');
    // opened on the base itself: the first other ref becomes the head
    await view.getByText('These refs are identical — nothing to compare.').waitFor();
    expect((await lastCall(s, 'repo_compare_stat'))?.args).toMatchObject({ base: 'main', head: 'other' });
    expect(await view.getByTestId('compare-summary').innerText()).toContain('even');
    const chip = view.getByTestId('compare-forge');
    await chip.waitFor();
    expect(await chip.innerText()).toMatch(/^halvane\.example\s*—\s*0↑ 2↓$/);
    const asked = (await callsOf(s, 'repo_compare_stat')).length;
    await view.getByTestId('compare-head').click();
    await p.locator('.MuiAutocomplete-option').filter({ hasText: 'main' }).click();
    await view.getByText('Pick two different refs to compare.').waitFor();
    expect((await callsOf(s, 'repo_compare_stat')).length).toBe(asked);
    await s.context.close();
  });
});

describe('screenshots against the demo back end', () => {
  async function demo(theme?: string, locale?: string, viewport?: { width: number; height: number }) {
    const storage: Record<string, string> = {};
    if (theme) storage['quenlith:mui-theme'] = theme;
    if (locale) storage['tarnvik.locale'] = locale;
    const s = await open(browser, { demo: true, storage, viewport });
    await s.page.getByTestId('welcome-open').click();
    await s.page.getByTestId('welcome-path').fill('~/demo/tarnvik');
    await s.page.getByTestId('welcome-path').press('Enter');
    await s.page.getByTestId('workspace').waitFor();
    return s;
  }
  const moreMenu = async (p: Page, id: string) => {
    await p.getByTestId('act-more').click();
    await p.getByTestId(id).click();
  };

  it.each([
    ['light', undefined, undefined],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('file history, file browser, code search and compare (%s)', async (name, theme, locale) => {
    const s = await demo(theme, locale);
    const p = s.page;
    await moreMenu(p, 'act-file-history');
    await p.getByTestId('file-history-view').getByTestId('multi-file-diff').waitFor();
    await shot(p, `file-history-${name}`);
    await p.keyboard.press('Escape');
    await p.getByTestId('file-history-view').waitFor({ state: 'hidden' });
    await moreMenu(p, 'act-files');
    await p.getByTestId('files-dialog').getByTestId('files-entry').first().waitFor();
    await shot(p, `files-${name}`);
    await p.getByTestId('files-dialog').getByText('README.md').click();
    await p.getByTestId('files-dialog').getByTestId('files-table').waitFor();
    await shot(p, `files-blob-${name}`);
    await p.keyboard.press('Escape');
    await p.getByTestId('files-dialog').waitFor({ state: 'hidden' });
    await moreMenu(p, 'act-search-code');
    await p.getByTestId('code-search-input').fill('the');
    await p.getByTestId('code-search-summary').waitFor();
    await shot(p, `code-search-${name}`);
    await p.keyboard.press('Escape');
    await p.getByTestId('code-search-dialog').waitFor({ state: 'hidden' });
    await moreMenu(p, 'act-compare-dialog');
    await p.getByTestId('compare-view').getByTestId('multi-file-diff').waitFor();
    await p.getByTestId('compare-list-ahead').getByRole('button').click();
    await shot(p, `compare-${name}`);
    await s.context.close();
  }, 180_000);

  it('at the smallest window the views still fit', async () => {
    const s = await demo(undefined, undefined, { width: 900, height: 600 });
    const p = s.page;
    await moreMenu(p, 'act-compare-dialog');
    await p.getByTestId('compare-view').getByTestId('multi-file-diff').waitFor();
    await p.getByTestId('compare-file-view').getByText('Tree').click();
    await shot(p, 'compare-small');
    await p.getByTestId('compare-back').click();
    await moreMenu(p, 'act-file-history');
    await p.getByTestId('file-history-view').getByTestId('multi-file-diff').waitFor();
    await shot(p, 'file-history-small');
    await p.keyboard.press('Escape');
    await p.getByTestId('file-history-view').waitFor({ state: 'hidden' });
    await moreMenu(p, 'act-search-code');
    await p.getByTestId('code-search-input').fill('the');
    await p.getByTestId('code-search-summary').waitFor();
    await shot(p, 'code-search-small');
    await s.context.close();
  }, 180_000);
});
