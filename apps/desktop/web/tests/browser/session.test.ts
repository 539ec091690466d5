// The repository session and git actions against a scripted back end: opening, events, the journal,
// blocked checkouts, the push base check and long histories.
import { describe, expect, it } from 'vitest';
import { commands, commit, openFromStart, repoAnswers } from './fixtures';
import { open, shot, stepUntil, useBrowser, type Session } from './harness';

const browser = useBrowser();

/** Holds the stand-in's answer to a command until `release` gives it (or rejects it with `error`). */
const hold = (s: Session, name: string) =>
  s.page.evaluate((n) => {
    const w = window as unknown as { __stub: { answers: Record<string, unknown> }; __held: Record<string, { ok: (v: unknown) => void; no: (e: unknown) => void }> };
    w.__held ??= {};
    w.__stub.answers[n] = { resolve: new Promise((ok, no) => (w.__held[n] = { ok, no })) };
  }, name);
const release = (s: Session, name: string, value: unknown, error?: string) =>
  s.page.evaluate(([n, v, e]) => {
    const held = (window as unknown as { __held: Record<string, { ok: (v: unknown) => void; no: (e: unknown) => void }> }).__held[n as string];
    if (e) held.no(e);
    else held.ok(v);
  }, [name, value, error] as const);

describe('opening', () => {
  it('a sub-folder opens its repository root, which goes first in the recent list', async () => {
    const s = await open(browser, { answers: { ...repoAnswers('/src/app'), repo_root: { resolve: '/src/app-root' } } });
    await openFromStart(s);
    expect((await s.calls()).find((c) => c.command === 'repo_overview')?.args).toEqual({ path: '/src/app-root' });
    expect(await s.page.getByTestId('repo-switcher').textContent()).toContain('app-root');
    expect(await s.page.getByTestId('branch-chip').textContent()).toBe('main');
    const recents = await s.page.evaluate(() => JSON.parse(localStorage.getItem('tarnvik.recents') ?? '[]'));
    expect(recents.map((r: { path: string }) => r.path)).toEqual(['/src/app-root']);
    // the logo closes the repository and shows the start page with it listed
    await s.page.getByTestId('home').click();
    await s.page.getByTestId('recents').getByText('/src/app-root').waitFor();
    await s.context.close();
  });

  it('a slow opening: the journal is read beside the overview, the workspace is built hidden from the overview and shown with the graph, and the reads the workspace does not wait for follow it', async () => {
    const s = await open(browser, { answers: repoAnswers('/r', CHANGED) });
    await hold(s, 'journal_load');
    await hold(s, 'repo_graph');
    const graph = (repoAnswers('/r').repo_graph as { resolve: unknown }).resolve;
    // every test id that enters the page (added with its element or set on one), in order
    await s.page.evaluate(() => {
      const added: string[] = ((window as unknown as { __added: string[] }).__added = []);
      new MutationObserver((ms) => {
        for (const m of ms) {
          if (m.type === 'attributes' && m.target instanceof Element && m.target.getAttribute('data-testid')) added.push(m.target.getAttribute('data-testid')!);
          for (const n of m.addedNodes)
            if (n instanceof Element) for (const e of [n, ...n.querySelectorAll('[data-testid]')]) if (e.getAttribute('data-testid')) added.push(e.getAttribute('data-testid')!);
        }
      }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-testid'] });
    });
    const added = () => s.page.evaluate(() => (window as unknown as { __added: string[] }).__added);
    await s.page.getByTestId('welcome-open').click();
    await s.page.getByTestId('opening').waitFor();
    // the overview does not wait for the journal; the graph does (it needs the hidden branches)
    await expect.poll(async () => (await commands(s)).filter((c) => c === 'repo_overview' || c === 'repo_graph')).toEqual(['repo_overview']);
    await release(s, 'journal_load', JSON.stringify({ undoStack: [], draftMessage: '', hiddenBranches: ['other'] }));
    await expect.poll(async () => (await s.calls()).find((c) => c.command === 'repo_graph')?.args.hiddenBranches).toEqual(['other']);
    // with the graph still held: the frame is built from the overview (history header, staging panel with
    // its file), hidden under the opening screen; no rows, no workspace, none of the later reads
    await s.page.locator('[data-testid="history-search"]').waitFor({ state: 'attached' });
    await s.page.locator('[data-testid="unstaged-row"]').waitFor({ state: 'attached' });
    await s.page.waitForTimeout(500);
    expect(await s.page.getByTestId('history-search').isVisible()).toBe(false);
    expect(await s.page.getByTestId('unstaged-row').isVisible()).toBe(false);
    expect(await s.page.getByTestId('opening').isVisible()).toBe(true);
    expect(await added()).not.toContain('commit-row');
    expect(await added()).not.toContain('workspace');
    expect(await s.page.getByTestId('workspace').count()).toBe(0);
    const late = ['repo_stash_list', 'repo_submodules', 'repo_trust_info', 'forge_repo', 'repo_watch'];
    expect((await commands(s)).filter((c) => late.includes(c!))).toEqual([]);
    await s.page.evaluate(() => {
      (window as unknown as { __frame: Element[] }).__frame = ['history-search', 'unstaged-row', 'drawer'].map((id) => document.querySelector(`[data-testid="${id}"]`)!);
    });
    await release(s, 'repo_graph', graph);
    await s.page.getByTestId('workspace').waitFor();
    expect(await s.page.getByTestId('commit-row').count()).toBe(3);
    expect(await s.page.getByTestId('opening').count()).toBe(0);
    // the graph drew into the frame already built: the same elements, now shown
    expect(await s.page.evaluate(() => (window as unknown as { __frame: Element[] }).__frame.map((e) => e.isConnected))).toEqual([true, true, true]);
    expect(await s.page.getByTestId('history-search').isVisible()).toBe(true);
    expect((await added()).filter((id) => id === 'workspace')).toHaveLength(1);
    await expect.poll(async () => (await commands(s)).filter((c) => late.includes(c!)).sort()).toEqual([...late].sort());
    await s.context.close();
  });

  it('an opening whose graph fails after its overview came leaves no frame behind: the start page, or the repository open before, shows again', async () => {
    const s = await open(browser, { answers: { ...repoAnswers('/r'), repo_graph: { reject: 'fatal: bad object HEAD' } } });
    // a graph that fails at once: the start page again, and no frame built after the failure
    await s.page.getByTestId('welcome-open').click();
    await s.page.getByTestId('toast').waitFor();
    await s.page.getByTestId('welcome').waitFor();
    await s.page.waitForTimeout(300);
    expect(await s.page.getByTestId('welcome').isVisible()).toBe(true);
    expect(await s.page.locator('[data-testid="history-search"]').count()).toBe(0);
    await s.page.getByTestId('toast').getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => s.page.getByTestId('toast').count()).toBe(0);
    // one that fails after the frame was built from the overview
    await hold(s, 'repo_graph');
    await s.page.getByTestId('welcome-open').click();
    await s.page.locator('[data-testid="history-search"]').waitFor({ state: 'attached' });
    await release(s, 'repo_graph', undefined, 'fatal: bad object HEAD');
    await s.page.getByTestId('welcome').waitFor();
    await s.page.getByTestId('toast').waitFor();
    expect(await s.page.locator('[data-testid="history-search"]').count()).toBe(0);
    expect(await s.page.getByTestId('workspace').count()).toBe(0);
    // open it, then switch to another repository whose graph fails: the first one is back as it was
    await s.answer('repo_graph', repoAnswers('/r').repo_graph);
    await openFromStart(s);
    await s.answer('repo_root', { resolve: '/other' });
    await s.answer('repo_overview', repoAnswers('/other', { branch: 'topic' }).repo_overview);
    await hold(s, 'repo_graph');
    await s.page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', ctrlKey: true, bubbles: true })));
    await s.page.getByTestId('opening').waitFor();
    await expect.poll(() => s.page.getByTestId('workspace').count()).toBe(0);
    await release(s, 'repo_graph', undefined, 'fatal: not a git repository');
    await s.page.getByTestId('workspace').waitFor();
    expect(await s.page.getByTestId('branch-chip').textContent()).toBe('main');
    expect(await s.page.getByTestId('commit-row').count()).toBe(3);
    expect(await s.page.getByTestId('history-branch').textContent()).toBe('main');
    expect(await s.page.locator('[data-testid="history-search"]').count()).toBe(1);
    await s.context.close();
  });

  it('a back end without the overview command still opens the repository from status and graph', async () => {
    const s = await open(browser, { answers: { ...repoAnswers('/r'), repo_overview: { reject: 'Command repo_overview not found' } } });
    await openFromStart(s);
    expect(await s.page.getByTestId('commit-row').count()).toBe(3);
    expect(await s.page.getByTestId('toast').count()).toBe(0);
    await s.context.close();
  });
});

describe('file-system events', () => {
  it('a newer change runs the refresh it needs; one older than the last refresh runs nothing', async () => {
    const s = await open(browser, { answers: repoAnswers('/r') });
    await openFromStart(s);
    const now = await s.page.evaluate(() => Date.now());
    const count = async (c: string) => (await commands(s)).filter((x) => x === c).length;
    const [status0, overview0] = [await count('repo_status'), await count('repo_overview')];
    await s.emit('repo-fs-changed', { git_dir: false, worktree: true, index: false, until_ms: now - 60000 });
    await s.emit('repo-fs-changed', { git_dir: false, worktree: true, index: false, until_ms: now + 60000 });
    await expect.poll(() => count('repo_status')).toBe(status0 + 1);
    expect(await count('repo_overview')).toBe(overview0);
    await s.emit('repo-fs-changed', { git_dir: true, worktree: false, index: false, until_ms: now + 120000 });
    await expect.poll(() => count('repo_overview')).toBe(overview0 + 1);
    await s.context.close();
  });

  it('a full refresh that a newer one overtook does not bring back the HEAD it read', async () => {
    const s = await open(browser, { answers: repoAnswers('/r', CHANGED) });
    await openFromStart(s);
    const now = await s.page.evaluate(() => Date.now());
    const overview = (summary: string) => ({ gitVersion: '2.39', status: { branch: 'main', upstream: null, ahead: 0, behind: 0, files: CHANGED.files.map((f) => ({ origPath: null, ...f })) }, commits: [commit(0, summary)] });
    // The first read's overview is held until the second read has answered.
    await s.page.evaluate(() => {
      const w = window as unknown as { __stub: { answers: Record<string, unknown> }; __release?: (v: unknown) => void };
      w.__stub.answers.repo_overview = { resolve: new Promise((r) => (w.__release = r)) };
    });
    await s.emit('repo-fs-changed', { git_dir: true, worktree: false, index: false, until_ms: now + 60000 });
    await expect.poll(() => s.page.evaluate(() => typeof (window as unknown as { __release?: unknown }).__release)).toBe('function');
    await s.answer('repo_overview', { resolve: overview('Made just now') });
    await s.emit('repo-fs-changed', { git_dir: true, worktree: false, index: false, until_ms: now + 120000 });
    await expect.poll(async () => (await commands(s)).filter((c) => c === 'repo_overview').length).toBeGreaterThanOrEqual(3);
    await s.page.evaluate((o) => (window as unknown as { __release: (v: unknown) => void }).__release(o), overview('Made before'));
    await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 300))));
    // amending starts from the newest commit's message, which the late read must not have replaced
    await s.page.getByTestId('amend-toggle').click();
    await expect.poll(() => s.page.getByTestId('commit-message').inputValue()).toBe('Made just now');
    await s.context.close();
  });
});

// The message box shows while something changed.
const CHANGED = { files: [{ path: 'a.txt', index: 'unmodified', worktree: 'modified' }] };

describe('journal', () => {
  it('a journal that failed to load is never overwritten until the user changes something', async () => {
    const s = await open(browser, { fakeClock: true, answers: { ...repoAnswers('/r', CHANGED), journal_load: { reject: 'disk error' } } });
    await openFromStart(s);
    await s.page.clock.runFor(2000);
    expect((await commands(s)).filter((c) => c?.startsWith('journal_'))).toEqual(['journal_load']);
    await s.page.getByTestId('commit-message').fill('work in progress');
    await s.page.clock.runFor(500);
    await stepUntil(s.page, async () => (await commands(s)).includes('journal_save'));
    const saved = (await s.calls()).find((c) => c.command === 'journal_save')!.args as { data: string };
    expect(JSON.parse(saved.data)).toEqual({ undoStack: [], draftMessage: 'work in progress', hiddenBranches: [] });
    await s.context.close();
  });

  it('the stored draft and undo stack come back on opening; emptying them clears the journal', async () => {
    const point = { label: 'Committed', action: { kind: 'noop' }, undoable: true, expectHead: 'e'.repeat(40) };
    const journal = JSON.stringify({ undoStack: [point], draftMessage: 'half a thought', hiddenBranches: [] });
    const s = await open(browser, { fakeClock: true, answers: { ...repoAnswers('/r', CHANGED), journal_load: { resolve: journal }, repo_undo: { resolve: null } } });
    await openFromStart(s);
    expect(await s.page.getByTestId('commit-message').inputValue()).toBe('half a thought');
    await s.page.getByTestId('commit-message').fill('');
    await s.page.getByTestId('act-undo').click();
    await s.page.clock.runFor(500);
    await stepUntil(s.page, async () => (await commands(s)).includes('journal_clear'));
    expect((await s.calls()).find((c) => c.command === 'repo_undo')?.args).toEqual({ path: '/r', action: { kind: 'noop' }, expectHead: 'e'.repeat(40) });
    await s.context.close();
  });
});

describe('blocked checkout', () => {
  it('lists the files git named and stashes with untracked files before switching', async () => {
    const refusal = 'error: Your local changes to the following files would be overwritten by checkout:\n\tsrc/a.txt\n\tb.txt\nPlease commit your changes or stash them before you switch branches.\nAborting';
    const s = await open(browser, { answers: { ...repoAnswers('/r'), repo_checkout: { reject: { code: 'git_failed', message: refusal } } } });
    await openFromStart(s);
    await s.page.getByTestId('branch-other').dblclick();
    const dialog = s.page.getByTestId('local-changes');
    await dialog.getByText('Switching to other would overwrite these uncommitted files:').waitFor();
    expect(await dialog.getByTestId('blocked-files').textContent()).toBe('src/a.txt\nb.txt');
    await shot(s.page, 'local-changes');
    expect(await s.page.getByTestId('toast').count()).toBe(0);
    await s.answer('repo_checkout', { resolve: { label: 'x', action: { kind: 'noop' }, undoable: true } });
    await dialog.getByRole('button', { name: 'Stash & switch' }).click();
    await expect.poll(() => s.page.getByTestId('toast-text').textContent()).toBe('Stashed your changes and switched to other');
    const calls = (await s.calls()).filter((c) => c.command === 'repo_stash_push' || c.command === 'repo_checkout');
    expect(calls.slice(-2)).toEqual([
      { command: 'repo_stash_push', args: { path: '/r', message: 'Tarnvik: before switching to other', includeUntracked: true } },
      { command: 'repo_checkout', args: { path: '/r', refname: 'other' } },
    ]);
    await s.context.close();
  });
});

describe('push base check', () => {
  const feature = (extra = {}) => ({
    ...repoAnswers('/r', { branch: 'feature' }),
    repo_fork_base: { resolve: null },
    repo_compare_stat: { resolve: { ahead: [], behind: [{}, {}], files: [] } },
    repo_merge_preview_into: { resolve: { clean: false, conflicts: ['a.txt'], changes: true } },
    repo_push: { resolve: { upToDate: false, newBranch: false, commits: 1, branch: 'feature' } },
    ...extra,
  });

  it('asks when the base moved on, ordering the choices, and pushes nothing when dismissed', async () => {
    const s = await open(browser, { answers: feature() });
    await openFromStart(s);
    await s.page.getByTestId('act-push').click();
    const choice = s.page.getByTestId('choice-dialog');
    await choice.getByText('The base branch has moved on').waitFor();
    expect(await choice.textContent()).toContain("The base has 2 commits your branch doesn't.");
    expect(await choice.textContent()).toContain('1 file will conflict');
    expect(await choice.getByRole('button').allTextContents()).toEqual(['Cancel', 'Push anyway', 'Merge base first']);
    await shot(s.page, 'base-moved');
    await s.page.keyboard.press('Escape');
    await choice.waitFor({ state: 'detached' });
    expect(await commands(s)).not.toContain('repo_push');
    await s.context.close();
  });

  it('pushes without asking when the base has nothing new', async () => {
    const s = await open(browser, { answers: feature({ repo_compare_stat: { resolve: { ahead: [], behind: [], files: [] } } }) });
    await openFromStart(s);
    await s.page.getByTestId('act-push').click();
    await expect.poll(() => s.page.getByTestId('toast-text').textContent()).toBe('Pushed 1 commit to origin/feature');
    await s.context.close();
  });
});

describe('changes pane', () => {
  it('stages and unstages single files, refreshing only the status', async () => {
    const files = [
      { path: 'staged.txt', index: 'modified', worktree: 'unmodified' },
      { path: 'docs/新.md', index: 'unmodified', worktree: 'untracked' },
    ];
    const s = await open(browser, { answers: { ...repoAnswers('/r', { files }), repo_stage: { resolve: null }, repo_unstage: { resolve: null } } });
    await openFromStart(s);
    const graphs = (await commands(s)).filter((c) => c === 'repo_graph').length;
    await s.page.getByRole('button', { name: 'Stage docs/新.md' }).click();
    await expect.poll(() => s.page.getByTestId('toast-text').textContent()).toBe('Staged');
    await s.page.getByRole('button', { name: 'Unstage staged.txt' }).click();
    await expect.poll(async () => (await s.calls()).filter((c) => c.command === 'repo_stage' || c.command === 'repo_unstage')).toEqual([
      { command: 'repo_stage', args: { path: '/r', files: ['docs/新.md'] } },
      { command: 'repo_unstage', args: { path: '/r', files: ['staged.txt'] } },
    ]);
    expect((await commands(s)).filter((c) => c === 'repo_graph').length).toBe(graphs);
    await s.context.close();
  });
});

describe('long histories', () => {
  it('renders only the rows in view, and the last one once scrolled there', async () => {
    const s = await open(browser, { answers: repoAnswers('/r', { commits: 5000 }) });
    await openFromStart(s);
    const rows = s.page.getByTestId('commit-row');
    expect(await rows.count()).toBeLessThan(200);
    await s.page.getByTestId('commit-list').evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await s.page.getByText('Commit 4999', { exact: true }).waitFor();
    expect(await rows.count()).toBeLessThan(200);
    await s.context.close();
  });
});
