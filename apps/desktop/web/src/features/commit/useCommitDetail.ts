// The root's side of the commit detail: which commit is shown, its statistics and its comments; answers
// for a commit no longer shown are dropped.
import { useCallback, useRef, useState } from 'react';
import * as api from '../../api/operations';
import type { Commit, FileDiff, ForgeRepo, Oid } from '../../api/records';
import type { CommitDetail } from './CommitDetailPanel';
import { statsOfAnswer } from './rules';

export function useCommitDetail({ repoPath, commits, forgeRepo, fail }: { repoPath: string | null; commits: readonly Commit[]; forgeRepo: ForgeRepo | null; fail: (e: unknown) => void }) {
  const [detail, setDetail] = useState<CommitDetail | null>(null);
  const shown = useRef<Oid | null>(null);

  const open = useCallback(
    (oid: Oid) => {
      const commit = commits.find((c) => c.oid === oid);
      if (!commit || !repoPath) return;
      shown.current = oid;
      setDetail({ commit, stats: null, base: null, comments: [] });
      api.commitDiffStat(repoPath, oid).then(
        (r) => {
          // read outside the state update: a malformed answer must not throw while rendering
          const { stats, base } = statsOfAnswer(r);
          if (shown.current === oid) setDetail((d) => (d && d.commit.oid === oid ? { ...d, stats, base } : d));
        },
        (e) => {
          if (shown.current === oid) fail(e);
        },
      );
      if (forgeRepo)
        api.forgeCommitDetail(forgeRepo, oid).then(
          (r) => {
            if (shown.current === oid) setDetail((d) => (d && d.commit.oid === oid ? { ...d, comments: r.comments } : d));
          },
          () => undefined,
        );
    },
    [commits, fail, forgeRepo, repoPath],
  );

  const close = useCallback(() => {
    shown.current = null;
    setDetail(null);
  }, []);

  const base = detail?.base ?? null;
  const oid = detail?.commit.oid;
  const fetchFiles = useCallback(
    (paths: string[]): Promise<FileDiff[]> => (repoPath && oid && base !== null ? api.diffFiles(repoPath, base, oid, paths) : Promise.resolve([])),
    [repoPath, oid, base],
  );

  return { detail, open, close, fetchFiles };
}
