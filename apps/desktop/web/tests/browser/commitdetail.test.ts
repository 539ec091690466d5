// The commit detail while its statistics are asked for: the frame shows at once from the graph's row
// (head, empty summary and file list, no loading text), an answer for a commit no longer shown is
// dropped, and closing before the answer keeps the detail closed. Driven against a scripted shell whose
// statistics answers the test releases one by one.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { commit, openFromStart, repoAnswers } from './fixtures';
import { launch, open, type Session } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const REPO = '/tmp/commit-detail-repo';
const stat = (path: string) => ({ path, oldPath: null, status: 'modified', added: 2, deleted: 1, binary: false });

/** Holds every statistics answer until `release(k, files)` answers the k-th request. */
async function holdStatistics(s: Session) {
  await s.page.evaluate(() => {
    const w = window as unknown as { __held: Array<(v: unknown) => void>; __stub: { answers: Record<string, unknown> } };
    w.__held = [];
    w.__stub.answers.repo_commit_diff_stat = {
      get resolve() {
        return new Promise((r) => w.__held.push(r));
      },
    };
  });
  return (k: number, files: unknown[]) =>
    s.page.evaluate(([i, f]) => (window as unknown as { __held: Array<(v: unknown) => void> }).__held[i as number]({ base: 'b'.repeat(40), files: f }), [k, files] as const);
}

describe('commit detail before its statistics arrive', () => {
  it('shows the commit at once with its file rows laid out unseen, only the later of two commits, a big change set in those rows, and stays closed when closed first', async () => {
    const s = await open(browser, { answers: repoAnswers(REPO, { commits: 4 }) });
    await openFromStart(s);
    const p = s.page;
    const release = await holdStatistics(s);
    const detail = p.getByTestId('commit-detail');
    // rows laid out (made up) that take no room, sit under nothing the pointer reaches and take no focus
    const unseenRows = () =>
      detail.evaluate((el) => {
        const rows = [...el.querySelectorAll('.ds-row, .md-list > *')];
        return {
          made: rows.length > 0,
          room: [...el.querySelectorAll('.ds-list, .md-list')].map((l) => l.getBoundingClientRect().height),
          wide: [...el.querySelectorAll('.md-scroll, .cd-scroll')].filter((s) => s.scrollWidth > s.clientWidth).length,
          hit: rows.filter((c) => { const r = c.getBoundingClientRect(); const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2); return !!at && c.contains(at); }).length,
          tab: rows.filter((c) => (c as HTMLElement).tabIndex >= 0).length,
        };
      });

    await p.getByTestId('commit-row').filter({ hasText: 'Commit 0' }).click();
    await detail.waitFor();
    expect(await detail.getByTestId('commit-title').textContent()).toBe('Commit 0');
    expect(await detail.innerText()).toContain('Ann <ann@example.org>');
    expect(await detail.innerText()).toContain(commit(0).oid.slice(0, 10));
    // the frame of the files without rows, and no loading text in their place
    await detail.getByTestId('multi-file-diff').waitFor();
    expect(await detail.getByTestId('diffstat').count()).toBe(0);
    expect(await detail.getByTestId('diff-file-row').count()).toBe(0);
    // (what a reader is given: the made-up rows below are hidden from it)
    const readable = await detail.evaluate((el) => {
      const copy = el.cloneNode(true) as HTMLElement;
      copy.querySelectorAll('[aria-hidden="true"]').forEach((n) => n.remove());
      return copy.textContent ?? '';
    });
    expect(readable).not.toMatch(/Loading|No changes/);
    expect(await unseenRows()).toEqual({ made: true, room: [0, 0], wide: 0, hit: 0, tab: 0 });

    // a second commit before the first answer: the first answer, arriving late, is dropped
    await detail.getByTestId('commit-parent').click();
    await expect.poll(() => detail.getByTestId('commit-title').textContent()).toBe('Commit 1');
    await release(0, [stat('first.txt')]);
    await release(1, [stat('second.txt'), stat('third.txt')]);
    await expect.poll(() => detail.getByTestId('diff-file-row').allTextContents()).toEqual(['▾second.txt', '▾third.txt']);
    expect(await detail.getByTestId('diffstat').innerText()).toContain('2 files changed');
    expect(await detail.getByTestId('commit-title').textContent()).toBe('Commit 1');
    // nothing made up is left among them
    expect(await detail.locator('.md-file').count()).toBe(2);
    expect(await detail.locator('.ds-row').count()).toBe(2);

    // a big change set (its rows windowed) after one loading: its own first rows, in the rows laid out meanwhile
    await detail.getByTestId('commit-parent').click();
    await expect.poll(() => detail.getByTestId('commit-title').textContent()).toBe('Commit 2');
    expect(await unseenRows()).toEqual({ made: true, room: [0, 0], wide: 0, hit: 0, tab: 0 });
    // the first drawing of the diff's rows holds those on the screen once the summary above has grown with them
    await p.evaluate(() => {
      const w = window as unknown as { __first?: { drawn: number; seen: number } };
      const rowsOf = () => [...document.querySelectorAll('[data-testid="commit-detail"] .md-list > :is(.md-file, .md-note)')];
      const watch = new MutationObserver(() => {
        if (!document.querySelector('[data-testid="commit-detail"] [data-testid="diff-file-row"]')) return;
        watch.disconnect();
        const drawn = rowsOf().length;
        requestAnimationFrame(() => {
          const box = document.querySelector('.cd-scroll')!.getBoundingClientRect();
          w.__first = { drawn, seen: rowsOf().filter((r) => { const b = r.getBoundingClientRect(); return b.top < box.bottom && b.bottom > box.top; }).length };
        });
      });
      watch.observe(document.body, { childList: true, subtree: true });
    });
    await release(2, Array.from({ length: 250 }, (_, i) => stat(`big/f${i}.txt`)));
    await expect.poll(() => detail.getByTestId('diffstat').innerText()).toContain('250 files changed');
    const first = await p.waitForFunction(() => (window as unknown as { __first?: { drawn: number; seen: number } }).__first).then((h) => h.jsonValue());
    expect(first!.seen).toBeGreaterThan(0);
    expect(first!.drawn - first!.seen).toBeGreaterThanOrEqual(0);
    expect(first!.drawn - first!.seen).toBeLessThanOrEqual(1);
    expect((await detail.locator('.ds-row .ds-path').allTextContents()).slice(0, 3)).toEqual(['big/f0.txt', 'big/f1.txt', 'big/f2.txt']);
    expect((await detail.getByTestId('diff-file-row').allTextContents()).slice(0, 2)).toEqual(['▾big/f0.txt', '▾big/f1.txt']);
    expect(await detail.innerText()).not.toContain('module-');

    // closed before its answer: the answer opens nothing
    await detail.getByTestId('commit-parent').click();
    await expect.poll(() => detail.getByTestId('commit-title').textContent()).toBe('Commit 3');
    await p.locator('body').press('Escape');
    await detail.waitFor({ state: 'detached' });
    await release(3, [stat('late.txt')]);
    await p.waitForTimeout(200);
    expect(await detail.count()).toBe(0);
    await s.context.close();
  });
});
