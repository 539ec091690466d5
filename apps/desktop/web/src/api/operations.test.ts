import { describe, expect, it } from 'vitest';
import { answers, emit, invoked, listeners } from '../test-setup';
import { saveSettings, DEFAULT_SETTINGS } from '../settings/settings';
import { IpcError } from './errors';
import * as api from './operations';

const REPO = { baseUrl: 'https://h', owner: 'o', name: 'n' };
const blankFilter = { author: ' ', grep: '', path: '\t', since: '', until: '' };

describe('operation argument shapes', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['graph defaults', () => api.fetchGraph('/r'), 'repo_graph',
      { path: '/r', limit: 2000, focus: null, collapsed: [], hiddenBranches: [], filter: null }],
    ['graph with a blank filter', () => api.fetchGraph('/r', { focus: 'abc' }, blankFilter, 50), 'repo_graph',
      { path: '/r', limit: 50, focus: 'abc', collapsed: [], hiddenBranches: [], filter: null }],
    ['graph with one filter field', () => api.fetchGraph('/r', null, { author: 'ann' }), 'repo_graph',
      { path: '/r', limit: 2000, focus: null, collapsed: [], hiddenBranches: [],
        filter: { author: 'ann', grep: '', path: '', since: '', until: '' } }],
    ['diff context default', () => api.fileDiff('/r', 'a.txt', true), 'repo_diff',
      { path: '/r', file: 'a.txt', staged: true, context: null }],
    ['undo without expectHead', () => api.undo('/r', { kind: 'stashPop' }), 'repo_undo',
      { path: '/r', action: { kind: 'stashPop' }, expectHead: null }],
    ['branch from HEAD', () => api.createBranch('/r', 'topic', true), 'repo_create_branch',
      { path: '/r', name: 'topic', checkout: true, from: '' }],
    ['remote rename key', () => api.remoteRename('/r', 'origin', 'upstream'), 'repo_remote_rename',
      { path: '/r', old: 'origin', new: 'upstream' }],
    ['restore target spread', () => api.restoreRemoteBranch('/r',
      { remote: 'origin', remoteBranch: 'main', restoreOid: 'a'.repeat(40), expectedCurrentOid: 'b'.repeat(40) }),
      'repo_restore_remote_branch',
      { path: '/r', remote: 'origin', remoteBranch: 'main', restoreOid: 'a'.repeat(40), expectedCurrentOid: 'b'.repeat(40) }],
    ['ssh keys', () => api.sshKeys(), 'ssh_keys', {}],
    ['file history default', () => api.fileHistory('/r', 'f'), 'repo_file_history', { path: '/r', file: 'f', limit: 200 }],
    ['reflog default', () => api.reflog('/r'), 'repo_reflog', { path: '/r', limit: 100 }],
    ['journal as text', () => api.saveJournal('/r', { undoStack: [], draftMessage: 'wip', hiddenBranches: ['old'] }), 'journal_save',
      { path: '/r', data: '{"undoStack":[],"draftMessage":"wip","hiddenBranches":["old"]}' }],
    ['create pull', () => api.forgeCreatePull(REPO,
      { title: 't', body: 'b', base: 'main', head: 'x', draft: false, reviewers: [], labels: [] }), 'forge_create_pull',
      { repo: REPO, new: { title: 't', body: 'b', base: 'main', head: 'x', draft: false, reviewers: [], labels: [] } }],
    ['clone wizard token check', () => api.providerConnected('https://h'), 'forge_has_token', { baseUrl: 'https://h' }],
    ['submodule all', () => api.submoduleUpdate('/r', null, true, false), 'repo_submodule_update',
      { path: '/r', sub: null, init: true, recursive: false }],
  ])('%s', async (_name, run, command, args) => {
    await run();
    expect(invoked).toEqual([{ command, args }]);
  });

  it('takes the AI provider from the settings at the moment of the request', async () => {
    saveSettings({ ...DEFAULT_SETTINGS, aiProvider: 'bedrock', aiBedrockRegion: 'eu-west-1', aiProviderByRepo: { '/r': 'openai' } });
    await api.aiCommitMessage('/r', ['a']);
    await api.aiGeneratePr('/other', 'main', 'topic');
    await api.aiResolveConflict('/r', 'f', 'deepseek');
    expect(invoked.map((i) => [i.command, i.args.provider, i.args.bedrockRegion])).toEqual([
      ['ai_commit_message', 'openai', 'eu-west-1'],
      ['ai_generate_pr', 'bedrock', 'eu-west-1'],
      ['ai_resolve_conflict', 'deepseek', 'eu-west-1'],
    ]);
    expect(invoked[0].args).toMatchObject({ path: '/r', files: ['a'], bedrockModel: '', bedrockProfile: '' });
  });
});

describe('reply transformations', () => {
  it.each([
    [[null, null], { name: '', email: '' }],
    [['Ann', null], { name: 'Ann', email: '' }],
    [['Ann', 'a@x'], { name: 'Ann', email: 'a@x' }],
  ])('identity %j', async (reply, expected) => {
    answers.set('identity_get', () => reply);
    expect(await api.identityGet()).toEqual(expected);
  });

  it.each([
    [null, null],
    ['', null],
    ['{not json', null],
    ['{"draftMessage":"x"}', { draftMessage: 'x' }],
  ])('journal %j', async (reply, expected) => {
    answers.set('journal_load', () => reply);
    expect(await api.loadJournal('/r')).toEqual(expected);
  });

  it('rejections arrive as IpcError with the shell code and message', async () => {
    answers.set('repo_status', () => {
      throw { code: 'not_a_directory', message: 'not a directory: /x' };
    });
    const e = await api.fetchStatus('/x').catch((x: unknown) => x);
    expect(e).toBeInstanceOf(IpcError);
    expect(e).toMatchObject({ code: 'not_a_directory', message: 'not a directory: /x' });
  });
});

describe('progress runs', () => {
  it('a clone sees only its own progress and unsubscribes when done', async () => {
    let finish!: (v: string) => void;
    answers.set('repo_clone', () => new Promise<string>((r) => (finish = r)));
    const seen: unknown[] = [];
    const handle = api.startClone('https://h/r.git', '/dest', (p) => seen.push(p));
    await vi_waitFor(() => invoked.length === 1);
    const token = invoked[0].args.token as string;
    expect(token).toMatch(/^[0-9a-z]+-[0-9a-z]+$/);
    expect(invoked[0].args).toEqual({ url: 'https://h/r.git', dest: '/dest', token });
    emit('clone-progress', { token: 'someone-else', phase: 'x', percent: 99 });
    emit('clone-progress', { token, phase: 'Receiving objects', percent: 40 });
    finish('/dest');
    expect(await handle.done).toBe('/dest');
    expect(seen).toEqual([{ phase: 'Receiving objects', percent: 40 }]);
    expect([...listeners.values()].filter((l) => l.event === 'clone-progress')).toHaveLength(0);
  });

  it('cancel sends the run token and never reports a failure', async () => {
    answers.set('repo_clone', () => Promise.reject({ code: 'error', message: 'clone cancelled' }));
    answers.set('repo_clone_cancel', () => {
      throw { code: 'error', message: 'gone' };
    });
    const handle = api.startClone('u', 'd');
    const settled = handle.done.catch((e: unknown) => e);
    await vi_waitFor(() => invoked.length === 1);
    handle.cancel();
    expect(await settled).toMatchObject({ message: 'clone cancelled' });
    expect(invoked[1]).toEqual({ command: 'repo_clone_cancel', args: { token: invoked[0].args.token } });
    expect(listeners.size).toBe(0);
  });

  it('a review forwards its own progress', async () => {
    answers.set('ai_generate_review', (args) => {
      emit('ai-review-progress', { token: 'other', phase: 'reading', files: 1, findings: 0 });
      emit('ai-review-progress', { token: args.token, phase: 'analyzing', files: 3, findings: 2 });
      return { findings: [] };
    });
    const seen: unknown[] = [];
    await api.aiGenerateReview('/r', 'main', 'topic', 'openai', 'r', 'm', 'p', (p) => seen.push(p));
    expect(seen).toEqual([{ phase: 'analyzing', files: 3, findings: 2 }]);
    expect(invoked[0].args).toMatchObject({ provider: 'openai', bedrockRegion: 'r', bedrockModel: 'm', bedrockProfile: 'p' });
    expect(listeners.size).toBe(0);
  });

  it('a watch forwards every change and stops with the token', async () => {
    answers.set('repo_watch', () => 17);
    const changes: unknown[] = [];
    const stop = await api.watchRepo('/r', (c) => changes.push(c));
    const change = { git_dir: true, worktree: false, index: false, until_ms: 5 };
    emit('repo-fs-changed', change);
    stop();
    emit('repo-fs-changed', change);
    expect(changes).toEqual([change]);
    expect(invoked.at(-1)).toEqual({ command: 'repo_unwatch', args: { token: 17 } });
  });

  it('a failed watch removes its subscription and reports the bare text as code error', async () => {
    answers.set('repo_watch', () => {
      throw 'not a directory: /gone';
    });
    await expect(api.watchRepo('/gone', () => undefined)).rejects.toMatchObject({ code: 'error', message: 'not a directory: /gone' });
    expect(listeners.size).toBe(0);
  });
});

async function vi_waitFor(cond: () => boolean) {
  for (let i = 0; i < 50 && !cond(); i++) await new Promise((r) => setTimeout(r, 0));
  expect(cond()).toBe(true);
}
