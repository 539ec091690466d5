// The root's side of the commit detail: which commit is shown, its statistics and its comments; answers
// for a commit no longer shown are dropped. The shown detail lives in a store the detail's host reads,
// so an answer draws the panel and nothing around it.
import { useCallback, useRef } from 'react';
import * as api from '../../api/operations';
import type { Commit, ForgeRepo, Oid } from '../../api/records';
import type { ValueStore } from '../../ui/valueStore';
import type { CommitDetail } from './CommitDetailPanel';
import { statsOfAnswer } from './rules';

export type CommitDetailStore = ValueStore<CommitDetail | null>;

interface Inputs {
  store: CommitDetailStore;
  repoPath: string | null;
  commits: readonly Commit[];
  forgeRepo: ForgeRepo | null;
  fail: (e: unknown) => void;
}

export function useCommitDetail({ store, repoPath, commits, forgeRepo, fail }: Inputs) {
  const shown = useRef<Oid | null>(null);

  const open = useCallback(
    (oid: Oid) => {
      const commit = commits.find((c) => c.oid === oid);
      if (!commit || !repoPath) return;
      shown.current = oid;
      store.set({ commit, stats: null, base: null, comments: [] });
      api.commitDiffStat(repoPath, oid).then(
        (r) => {
          // read outside the state update: a malformed answer must not throw while rendering
          const { stats, base } = statsOfAnswer(r);
          if (shown.current === oid) store.update((d) => (d && d.commit.oid === oid ? { ...d, stats, base } : d));
        },
        (e) => {
          if (shown.current === oid) fail(e);
        },
      );
      if (forgeRepo)
        api.forgeCommitDetail(forgeRepo, oid).then(
          (r) => {
            if (shown.current === oid) store.update((d) => (d && d.commit.oid === oid ? { ...d, comments: r.comments } : d));
          },
          () => undefined,
        );
    },
    [commits, fail, forgeRepo, repoPath, store],
  );

  const close = useCallback(() => {
    shown.current = null;
    store.set(null);
  }, [store]);

  return { store, open, close };
}
