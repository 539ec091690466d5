// The conflict resolver driven as a user would against a scripted shell: banner, sides, single lines,
// keys, in-place edit, AI suggestions that wait to be accepted, binary files, continue and abort;
// screenshots in light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openFromStart, repoAnswers } from './fixtures';
import { open, shot, type Session, useBrowser } from './harness';

const browser = useBrowser();

const REPO = '/tmp/conflicted';
const TEXT_FILE = {
  path: 'src/app/config.ts', binary: false, resolved: false,
  segments: [
    { kind: 'context', lines: ['// settings', 'export const a = 1;', 'export const b = 2;', 'export const c = 3;', 'export const d = 4;'] },
    { kind: 'conflict', ours: ['export const port = 8080;'], theirs: ['export const port = 9090;', 'export const host = "0.0.0.0";'], base: ['export const port = 80;'], ours_label: 'HEAD', theirs_label: 'feature/net' },
    { kind: 'context', lines: ['', 'export function start() {'] },
    { kind: 'conflict', ours: ['  listen(port);'], theirs: ['  listen(port, host);'], base: ['  listen();'], ours_label: 'HEAD', theirs_label: 'feature/net' },
    { kind: 'context', lines: ['}'] },
  ],
};
const BINARY_FILE = { path: 'assets/logo.png', binary: true, resolved: false, segments: [] };

async function openConflicted(options: { theme?: string; locale?: string; answers?: Record<string, unknown> } = {}) {
  const storage: Record<string, string> = { 'tarnvik.settings': '{"confirmDestructive":true}' };
  if (options.theme) storage['quenlith:mui-theme'] = options.theme;
  if (options.locale) storage['tarnvik.locale'] = options.locale;
  const s = await open(browser, {
    storage,
    viewport: { width: 1360, height: 860 },
    answers: {
      ...repoAnswers(REPO),
      repo_conflict_state: { resolve: { op: 'merge', files: [TEXT_FILE.path, BINARY_FILE.path] } },
      repo_conflict_file: { resolve: TEXT_FILE },
      ...(options.answers as Record<string, never>),
    },
  });
  await openFromStart(s);
  return s;
}

const resultText = (p: Page) => p.getByTestId('conflict-result').innerText();
const lastCall = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command).at(-1);

describe('conflict resolver', () => {
  it('opens from the banner, takes sides and single lines, and writes the built file', async () => {
    const s = await openConflicted();
    const p = s.page;
    await expect(p.getByTestId('conflict-banner').innerText()).resolves.toContain('Resolving merge — 2 conflicted files');
    await p.getByTestId('banner-resolve').click();
    await p.getByTestId('conflict-editor').waitFor();
    expect(await p.getByTestId('conflict-subtitle').innerText()).toBe('merge · 0/2 resolved');
    // unresolved: marker form, file not ready, Continue blocked while files remain
    expect(await resultText(p)).toContain('<<<<<<< HEAD');
    expect(await p.getByTestId('mark-resolved').isDisabled()).toBe(true);
    expect(await p.getByTestId('conflict-continue').isDisabled()).toBe(true);
    await shot(p, 'conflict-light');

    // "3" takes both; the view moves on to the next open conflict, where "2" takes current
    const status = () => p.getByTestId('conflict-status').innerText();
    await p.getByTestId('conflict-editor').press('3');
    // the first conflict's markers go; its status is not read here, as the view may already have moved on
    await expect.poll(async () => (await resultText(p)).split('<<<<<<<').length - 1).toBe(1);
    await p.getByTestId('conflict-of').filter({ hasText: 'Conflict 2 of 2' }).waitFor();
    await p.getByTestId('conflict-editor').press('2');
    // back on the first: unticking one incoming line after taking incoming is a custom pick without it
    await p.getByTestId('conflict-editor').press('k');
    await p.getByTestId('conflict-of').filter({ hasText: 'Conflict 1 of 2' }).waitFor();
    await p.getByTestId('conflict-editor').press('1');
    await expect.poll(status).toContain('Incoming taken');
    await p.getByTestId('side-theirs').getByRole('checkbox').first().uncheck();
    await expect.poll(status).toContain('Custom pick');
    expect(await resultText(p)).not.toContain('9090');
    // "u" puts it back to unresolved (marker form again), "3" takes both
    await p.getByTestId('conflict-editor').press('u');
    await expect.poll(status).toContain('Unresolved');
    expect(await p.getByTestId('mark-resolved').isDisabled()).toBe(true);
    await p.getByTestId('conflict-editor').press('3');
    await expect.poll(() => resultText(p)).not.toContain('<<<<<<<');
    expect(await p.getByTestId('mark-resolved').isDisabled()).toBe(false);

    await s.answer('repo_conflict_state', { resolve: { op: 'merge', files: [BINARY_FILE.path] } });
    await s.answer('repo_conflict_file', { resolve: BINARY_FILE });
    await p.getByTestId('mark-resolved').click();
    const written = await lastCall(s, 'repo_resolve_conflict');
    expect(written?.args).toMatchObject({ path: REPO, file: TEXT_FILE.path });
    expect(written?.args.content).toBe(
      '// settings\nexport const a = 1;\nexport const b = 2;\nexport const c = 3;\nexport const d = 4;\n' +
        'export const port = 9090;\nexport const host = "0.0.0.0";\nexport const port = 8080;\n\nexport function start() {\n  listen(port);\n}\n',
    );

    // the binary file offers whole sides only
    await p.getByTestId('conflict-binary').waitFor();
    expect(await p.getByTestId('conflict-editor').count()).toBe(0);
    await s.answer('repo_conflict_state', { resolve: { op: 'merge', files: [] } });
    await p.getByRole('button', { name: 'Use theirs' }).click();
    expect((await lastCall(s, 'repo_resolve_conflict_side'))?.args).toMatchObject({ file: BINARY_FILE.path, takeTheirs: true });
    await p.getByTestId('conflict-subtitle').filter({ hasText: '2/2' }).waitFor();

    await s.answer('repo_conflict_continue', { resolve: { kind: 'merged', merge_commit: 'f'.repeat(40) } });
    await s.answer('repo_conflict_state', { resolve: null });
    await p.getByTestId('conflict-continue').click();
    await p.getByTestId('conflict-resolver').waitFor({ state: 'detached' });
    await p.getByText('merge completed').waitFor();
    await s.context.close();
  });

  it('edits the resolved region in place; Escape cancels, Ctrl+Enter keeps the text', async () => {
    const s = await openConflicted();
    const p = s.page;
    await p.getByTestId('banner-resolve').click();
    await p.getByTestId('take-incoming').click();
    // the take moves on to the open second conflict; come back to edit the first
    await p.getByTestId('conflict-of').filter({ hasText: 'Conflict 2 of 2' }).waitFor();
    await p.getByRole('button', { name: 'Previous conflict' }).click();
    await p.getByTestId('conflict-result').getByText('export const host = "0.0.0.0";').click();
    const box = p.getByTestId('edit-region');
    await box.fill('export const port = 1;');
    await box.press('Escape');
    expect(await resultText(p)).toContain('export const host');
    await p.getByTestId('conflict-result').getByText('export const host = "0.0.0.0";').click();
    await p.getByTestId('edit-region').fill('export const port = 1;');
    await p.getByTestId('edit-region').press('Control+Enter');
    await expect.poll(() => p.getByTestId('conflict-status').innerText()).toContain('Hand-edited');
    expect(await resultText(p)).toContain('export const port = 1;');
    expect(await resultText(p)).not.toContain('export const host');
    // the base panel comes and goes with "b"
    await p.getByTestId('conflict-editor').press('b');
    await p.getByTestId('base-panel').waitFor();
    await shot(p, 'conflict-base-light');
    await p.getByTestId('conflict-editor').press('b');
    await p.getByTestId('base-panel').waitFor({ state: 'detached' });
    await s.context.close();
  });

  it('AI for all files only fills suggestions; nothing is written until accepted and marked', async () => {
    const suggestions = [
      { index: 0, code: 'export const port = 9090;\nexport const host = "localhost";\n', rationale: 'Keep the new port, bind locally.', confidence: 'medium' },
      { index: 1, code: '  listen(port, host);\n', rationale: '', confidence: 'high' },
    ];
    const s = await openConflicted({
      answers: { ai_resolve_conflict: { resolve: suggestions }, repo_conflict_state: { resolve: { op: 'merge', files: [TEXT_FILE.path] } } },
    });
    const p = s.page;
    await p.getByTestId('banner-resolve').click();
    await p.getByTestId('conflict-editor').waitFor();
    await s.answer('repo_conflict_file', { resolve: TEXT_FILE });
    await p.getByTestId('conflict-actions').click();
    await p.getByTestId('conflict-ai-all').click();
    await p.getByText('AI suggested resolutions for 1 files — review, then Continue').waitFor();
    expect(await lastCall(s, 'repo_resolve_conflict')).toBeUndefined();
    // the card shows each line's origin; accepting one per conflict, or all at once
    const card = p.getByTestId('suggestion-card');
    await card.waitFor();
    expect(await card.innerText()).toContain('medium confidence');
    await shot(p, 'conflict-ai-light');
    await p.getByTestId('ai-accept-all').click();
    await expect.poll(() => p.getByTestId('conflict-status').innerText()).toContain('AI suggestion accepted');
    await p.getByTestId('mark-resolved').click();
    expect((await lastCall(s, 'repo_resolve_conflict'))?.args.content).toContain('export const host = "localhost";\n\nexport function start() {\n  listen(port, host);\n}\n');
    await s.context.close();
  });

  it('abort asks first, then aborts and closes', async () => {
    const s = await openConflicted();
    const p = s.page;
    await p.getByTestId('banner-resolve').click();
    await p.getByTestId('conflict-actions').click();
    await p.getByTestId('conflict-abort').click();
    await p.getByTestId('confirm-dialog').getByText('Abort the merge and discard the resolution so far?').waitFor();
    await s.answer('repo_conflict_state', { resolve: null });
    await p.getByTestId('confirm-dialog').getByRole('button', { name: 'Abort' }).click();
    await p.getByTestId('conflict-resolver').waitFor({ state: 'detached' });
    expect(await lastCall(s, 'repo_conflict_abort')).toBeDefined();
    await s.context.close();
  });

  it.each([
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('looks right in %s', async (name, theme, locale) => {
    const s = await openConflicted({ theme, locale });
    const p = s.page;
    await p.getByTestId('conflict-banner').waitFor();
    await shot(p, `conflict-banner-${name}`);
    await p.getByTestId('banner-resolve').click();
    await p.getByTestId('take-both').click();
    await shot(p, `conflict-${name}`);
    await s.context.close();
  });
});
