import { describe, expect, it } from 'vitest';
import { destinationOf, filterRepos, folderFromUrl, tokenPage } from './rules';

describe('clone wizard', () => {
  it.each([
    ['https://github.com/owner/repo.git', 'repo'],
    ['https://github.com/owner/repo.git/', 'repo.git'],
    ['  git@halvane.example:team/tool  ', 'tool'],
    ['https://h/x/repo/', 'repo'],
    ['file:///srv/git/big.git', 'big'],
  ])('folder of %j is %j', (url, folder) => {
    expect(folderFromUrl(url)).toBe(folder);
  });

  it.each([
    ['~/dev/', 'repo', '~/dev/repo'],
    ['/srv\\', ' repo ', '/srv/repo'],
    ['  ', 'repo', ''],
    ['~/dev', ' ', ''],
  ])('destination of %j and %j is %j', (parent, folder, dest) => {
    expect(destinationOf(parent, folder)).toBe(dest);
  });

  it('token pages and the search filter', () => {
    expect(tokenPage('https://gitlab.example/', '/-/user_settings/personal_access_tokens')).toBe('https://gitlab.example/-/user_settings/personal_access_tokens');
    const repos = [{ fullName: 'ingrid/Tarnvik', description: 'Git client' }, { fullName: 'ingrid/notes', description: null }];
    expect(filterRepos(repos, ' CLIENT ').map((r) => r.fullName)).toEqual(['ingrid/Tarnvik']);
    expect(filterRepos(repos, '').length).toBe(2);
  });
});
