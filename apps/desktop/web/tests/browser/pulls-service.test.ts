// Pull-request mode against a stand-in shell that records every command: what reaches the service.
import { describe, expect, it } from 'vitest';
import { commit, openFromStart, repoAnswers } from './fixtures';
import { open, shot, type Answer, type Session, useBrowser } from './harness';

const browser = useBrowser();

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

  it('a comment typed at a removed line of the changes tab goes to that line on the old side, then the thread shows', async () => {
    const line = (kind: string, oldLineno: number | null, newLineno: number | null, content: string) => ({ kind, oldLineno, newLineno, content });
    const diff = {
      path: 'src/a.ts', oldPath: null, binary: false,
      hunks: [{ header: '@@ -1,3 +1,3 @@', oldStart: 1, oldCount: 3, newStart: 1, newCount: 3, lines: [line('context', 1, 1, 'a'), line('removed', 2, null, 'old b'), line('added', null, 2, 'new b'), line('context', 3, 3, 'c')] }],
    };
    const comment = { id: 31, author: 'me', file: 'src/a.ts', line: 2, startLine: null, side: 'old', body: 'Why drop this?', resolved: false, parentId: null, createdAt: '2026-12-02T00:00:00Z' };
    const s = await open(browser, {
      answers: {
        ...forgeAnswers(),
        forge_pull_diff_stat: { resolve: [{ path: 'src/a.ts', oldPath: null, status: 'modified', added: 1, deleted: 1, binary: false }] },
        forge_pull_diff_files: { resolve: [diff] },
        forge_comment_line: { resolve: null },
      },
    });
    const p = s.page;
    await openPull(s);
    await p.getByTestId('pr-tab-changes').click();
    const removed = p.getByTestId('multi-file-diff').locator('[data-kind="removed"]');
    await removed.getByRole('button', { name: 'Add a comment' }).click();
    await s.answer('forge_get_conversation', { resolve: { reviews: [], inlineComments: [comment], canWrite: true } });
    await p.getByTestId('line-threads').locator('textarea').first().fill('Why drop this?');
    await p.getByTestId('line-threads').getByRole('button', { name: 'Add a comment' }).click();
    await expect.poll(() => sent(s, 'forge_comment_line')).toEqual([
      { repo: REPO, number: 7, path: 'src/a.ts', line: 2, startLine: null, side: 'old', body: 'Why drop this?' },
    ]);
    // the conversation is read again and the thread stands at its line, counted in the file list
    await p.getByTestId('line-threads').getByText('Why drop this?').waitFor();
    await p.getByTestId('pr-file-row').getByText('● 1').waitFor();
    await s.context.close();
  });

  it('the retarget editor offers every local branch of a large clone through a windowed list', async () => {
    const names = Array.from({ length: 400 }, (_, i) => `topic/${String(i).padStart(3, '0')}`);
    const ref = (name: string) => ({
      name: `refs/heads/${name}`, kind: 'local_branch', target: commit(0).oid, symbolicTarget: null, upstream: null,
      ahead: 0, behind: 0, upstreamGone: false, merged: false,
    });
    const s = await open(browser, {
      answers: {
        ...forgeAnswers(),
        ...repoAnswers('/r', { refs: ['main', ...names, 'topic/007'].map(ref) }),
        forge_repo: { resolve: REPO },
        forge_retarget_pull: { resolve: { ...pull(SHOWN), baseBranch: 'topic/321' } },
      },
    });
    const p = s.page;
    await openPull(s);
    await p.getByText('change target', { exact: true }).click();
    const field = p.getByPlaceholder('Target branch');
    await field.fill('topic/');
    const list = p.locator('.MuiAutocomplete-listbox');
    await list.waitFor();
    // 400 matching names, rendered only around the visible part
    const rendered = await list.getByRole('option').count();
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThan(100);
    await shot(p, 'pulls-retarget');
    // walking down the list keeps the active option rendered (the typed text is the first option)
    for (let i = 0; i < 30; i++) await field.press('ArrowDown');
    await expect.poll(() => field.getAttribute('aria-activedescendant')).toMatch(/-option-29$/);
    const active = (await field.getAttribute('aria-activedescendant'))!;
    await expect.poll(() => list.locator(`[id="${active}"]`).innerText()).toBe('topic/028');
    await field.fill('topic/321');
    await expect.poll(() => list.getByRole('option').allInnerTexts()).toEqual(['topic/321']);
    await list.getByRole('option', { name: 'topic/321' }).click();
    await p.getByRole('button', { name: 'Retarget', exact: true }).click();
    await expect.poll(() => sent(s, 'forge_retarget_pull')).toEqual([{ repo: REPO, number: 7, base: 'topic/321' }]);
    await p.getByText('topic/321 ← tidy').waitFor();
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
