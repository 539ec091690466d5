import { describe, expect, it } from 'vitest';
import type { PullRequest, ReviewDraft } from '../../api/records';
import { PR_BASE_KEY, REVIEWER_FREQ_KEY } from '../../settings/keys';
import {
  approvals,
  bumpReviewerFreq,
  findingPost,
  formatElapsed,
  labelTextColour,
  mergeBlockedText,
  mergeTemplate,
  orderMembers,
  pageRange,
  pickBase,
  readReviewerFreq,
  rememberBase,
  rememberedBase,
  reviewProgressValue,
  toggleOnCurrent,
  toggleSort,
  toggleTaskMarker,
} from './rules';

describe('task boxes', () => {
  const body = ['- [ ] a', '* [x] b', '+ [X] c'].join('\n');

  it.each([
    ['the third box of three bullets', body, 2, '- [ ] a\n* [x] b\n+ [ ] c'],
    ['an empty box is ticked with x', body, 0, '- [x] a\n* [x] b\n+ [X] c'],
    ['a ticked box is emptied', body, 1, '- [ ] a\n* [ ] b\n+ [X] c'],
    ['a negative number changes nothing', body, -1, body],
    ['a number past the last box changes nothing', body, 3, body],
    ['indented by tabs and spaces, bullets followed by a tab', '\t - [ ] x\n  *\t[ ] y', 1, '\t - [ ] x\n  *\t[x] y'],
    ['not a box: no bullet, no space after the bullet, or other marks', '[ ] a\n-[ ] b\n- [y] c\n- [ ] d', 0, '[ ] a\n-[ ] b\n- [y] c\n- [x] d'],
    ['the text after the box is kept byte for byte', '- [ ] keep [ ] this\r\n- [ ] two', 0, '- [x] keep [ ] this\r\n- [ ] two'],
  ])('%s', (_n, text, n, expected) => {
    expect(toggleTaskMarker(text, n)).toBe(expected);
  });

  it('a toggle is written on the description as it reads now, and never when its box has changed', () => {
    const shown = '- [ ] ship it\n- [ ] tell ops';
    // the author added a line at the end meanwhile: the box is where it was
    expect(toggleOnCurrent(shown, `${shown}\n\nUpdated notes`, 1)).toEqual({
      kind: 'write',
      body: '- [ ] ship it\n- [x] tell ops\n\nUpdated notes',
    });
    // another reviewer ticked it already: flipping would undo their tick
    expect(toggleOnCurrent(shown, '- [ ] ship it\n- [x] tell ops', 1)).toEqual({ kind: 'moved' });
    // a box was inserted above: the second box is now another task
    expect(toggleOnCurrent(shown, '- [ ] write docs\n- [ ] ship it\n- [ ] tell ops', 1)).toEqual({ kind: 'moved' });
    // the box was removed
    expect(toggleOnCurrent(shown, '- [ ] ship it', 1)).toEqual({ kind: 'moved' });
    expect(toggleOnCurrent(shown, shown, 5)).toEqual({ kind: 'none' });
  });
});

describe('template merging', () => {
  const ai = 'Adds paging to the list.\n\n## Changes\n- pager under the table\n- page size select';

  it.each([
    [
      'description and changes sections each get their part, nothing in front',
      '## Description\n<!-- what -->\n\n## Changes\n\n## Notes\nkeep',
      ai,
      '## Description\n\nAdds paging to the list.\n\n## Changes\n\n- pager under the table\n- page size select\n\n## Notes\nkeep\n',
    ],
    [
      'a checklist under Summary is never overwritten: the summary goes in front',
      '## Summary\n- [ ] tests added\n- [ ] docs\n\n## Changes\n',
      ai,
      'Adds paging to the list.\n\n## Summary\n- [ ] tests added\n- [ ] docs\n\n## Changes\n\n- pager under the table\n- page size select\n',
    ],
    [
      'no changes heading in the AI text: only the description section is filled',
      '## Motivation\n\n## Implementation\nx',
      'Just a summary.',
      '## Motivation\n\nJust a summary.\n\n## Implementation\nx\n',
    ],
    [
      'no fitting section: everything goes in front of the template',
      '### Checklist\n- [x] done\n',
      ai,
      'Adds paging to the list.\n\n## Changes\n- pager under the table\n- page size select\n\n### Checklist\n- [x] done\n',
    ],
    [
      'What changed matches the summary test first; the changes take a later section',
      '## What changed\n\n## Modifications\n',
      ai,
      "## What changed\n\nAdds paging to the list.\n\n## Modifications\n\n- pager under the table\n- page size select\n",
    ],
    [
      "What's changed alone takes the summary; the changes go in front",
      "# What's changed\n",
      ai,
      "## Changes\n- pager under the table\n- page size select\n\n# What's changed\n\nAdds paging to the list.\n",
    ],
    ['a blank template gives the AI text unchanged', '  \n', ai, ai],
    ['a heading needs text and a space after the marks', '#Description\n####### Deep\n', 'Body', 'Body\n\n#Description\n####### Deep\n'],
  ])('%s', (_n, template, aiBody, expected) => {
    expect(mergeTemplate(template, aiBody)).toBe(expected);
  });
});

describe('new pull request form', () => {
  it('reviewers requested most come first, ties in label order; bad stored counts read as none', () => {
    localStorage.setItem(REVIEWER_FREQ_KEY, JSON.stringify({ zoe: 3, ann: 'x', bo: 1 }));
    const freq = readReviewerFreq();
    expect(freq).toEqual({ zoe: 3, bo: 1 });
    const members = [
      { login: 'ann', name: null },
      { login: 'cy', name: 'Alma' },
      { login: 'bo', name: null },
      { login: 'zoe', name: 'Zoë' },
    ];
    expect(orderMembers(members, freq).map((m) => m.login)).toEqual(['zoe', 'bo', 'cy', 'ann']);
    expect(bumpReviewerFreq(['ann', 'bo'])).toEqual({ zoe: 3, ann: 1, bo: 2 });
    localStorage.setItem(REVIEWER_FREQ_KEY, '[1,2]');
    expect(readReviewerFreq()).toEqual({});
  });

  it('the base is remembered per repository and branch; the branch itself is never its own base', () => {
    expect(rememberedBase('/r', 'feat')).toBeNull();
    rememberBase('/r', 'feat', ' develop ');
    rememberBase('/other', 'feat', 'main');
    expect(rememberedBase('/r', 'feat')).toBe('develop');
    expect(rememberedBase('/r', 'other')).toBeNull();
    expect(JSON.parse(localStorage.getItem(PR_BASE_KEY)!)).toEqual({ '/r\u0000feat': 'develop', '/other\u0000feat': 'main' });
    expect(pickBase(['feat', 'main'], 'feat')).toBe('main');
    expect(pickBase([null, '  ', 'main'], 'main')).toBe('');
    localStorage.setItem(PR_BASE_KEY, 'not json');
    expect(rememberedBase('/r', 'feat')).toBeNull();
  });
});

describe('one pull request', () => {
  const pr = (over: Partial<PullRequest>) => ({ mergeability: 'clean', mergeBlockers: [], ...over }) as PullRequest;

  it('merge state: unknown can merge, blockers name themselves, else the mergeability says why', () => {
    expect(mergeBlockedText(pr({ mergeability: 'unknown' }))).toBeNull();
    expect(mergeBlockedText(pr({ mergeability: 'blocked', mergeBlockers: ['2 approvals', 'CI'] }))).toBe('2 approvals · CI');
    expect(mergeBlockedText(pr({ mergeability: 'conflicts' }))).toBe('it has conflicts with the base branch');
  });

  it('approvals count each author once, by their latest verdict; comments change nothing', () => {
    const r = (author: string, state: string, createdAt: string) => ({ author, state, body: '', createdAt });
    expect(
      approvals({
        reviews: [
          r('ann', 'comment', '2026-01-05'),
          r('ann', 'approve', '2026-01-02'),
          r('bo', 'approve', '2026-01-01'),
          r('bo', 'request_changes', '2026-01-03'),
          r('cy', 'approve', '2026-01-01'),
          r('cy', 'approve', '2026-01-04'),
        ],
      }),
    ).toBe(2);
  });

  it.each([
    ['fff', '#000'],
    ['000000', '#fff'],
    ['zz', '#000'],
    ['d73a4a', '#fff'],
    ['FBCA04', '#000'],
  ])('label %s has %s text', (colour, text) => expect(labelTextColour(colour)).toBe(text));

  it('list paging and sorting', () => {
    expect(pageRange(1, 25, 25)).toEqual({ from: 1, to: 25 });
    expect(pageRange(1, 25, 0)).toEqual({ from: 0, to: 0 });
    expect(pageRange(3, 50, 7)).toEqual({ from: 101, to: 107 });
    expect(toggleSort({ sort: 'created', direction: 'desc' }, 'created')).toEqual({ sort: 'created', direction: 'asc' });
    expect(toggleSort({ sort: 'created', direction: 'asc' }, 'updated')).toEqual({ sort: 'updated', direction: 'desc' });
  });
});

describe('AI review', () => {
  it.each([
    ['reading starts at 0', 'reading', 0, 0],
    ['analyzing starts at 8', 'analyzing', 0, 8],
    ['analyzing after its expected time', 'analyzing', 28000, 8 + 62 * (1 - Math.exp(-1))],
    ['verifying never passes 94 % of its span', 'verifying', 10 ** 9, 70 + 26 * 0.94],
    ['reading never reaches analyzing', 'reading', 10 ** 9, 8 * 0.94],
    ['a clock behind the phase start counts as 0', 'verifying', -500, 70],
  ])('progress: %s', (_n, phase, ms, expected) => {
    expect(reviewProgressValue(phase, ms)).toBeCloseTo(expected, 6);
  });

  it('elapsed time reads minutes and two-digit seconds, rounded down', () => {
    expect([0, 59999, 61000, 3600999].map(formatElapsed)).toEqual(['0:00', '0:59', '1:01', '60:00']);
  });

  const finding = (over: Partial<ReviewDraft>): ReviewDraft => ({
    file: 'src/a.ts',
    line: 12,
    side: null,
    body: '',
    rationale: '',
    confidence: 'high',
    category: 'bug',
    evidence: '',
    excerpt: [
      { sign: ' ', oldLineno: 11, newLineno: 11, content: 'let a = 1;' },
      { sign: '+', oldLineno: null, newLineno: 12, content: 'if (a = 2) run();' },
    ],
    anchorIndex: 1,
    inDiff: true,
    ...over,
  });

  it.each([
    ['inside the diff: a line comment on the new side', {}, { kind: 'line', path: 'src/a.ts', line: 12, side: 'new', body: 'Use ===' }],
    ['on the old side', { side: 'old' as const }, { kind: 'line', path: 'src/a.ts', line: 12, side: 'old', body: 'Use ===' }],
    [
      'outside the diff: a review comment led by the bold place and the anchor line',
      { inDiff: false },
      { kind: 'review', body: '**src/a.ts:12**\n```\nif (a = 2) run();\n```\n\nUse ===' },
    ],
    ['outside the diff without anchor', { inDiff: false, anchorIndex: null }, { kind: 'review', body: '**src/a.ts:12**\n\nUse ===' }],
    ['a general note', { file: null, line: null }, { kind: 'review', body: 'Use ===' }],
  ])('posting %s', (_n, over, expected) => {
    expect(findingPost(finding(over), 'Use ===')).toEqual(expected);
  });
});
