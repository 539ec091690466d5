// Where the commit detail lives in the window: it reads the shown commit from its own store, so the
// statistics and comments answers draw the panel and nothing around it.
import { memo, useCallback } from 'react';
import * as api from '../../api/operations';
import type { FileDiff } from '../../api/records';
import { useStoreValue } from '../../ui/valueStore';
import { CommitDetailPanel, type CommitDetailPanelProps } from './CommitDetailPanel';
import type { CommitDetailStore } from './useCommitDetail';

export interface CommitDetailHostProps extends Omit<CommitDetailPanelProps, 'detail' | 'fetchFiles'> {
  store: CommitDetailStore;
}

export const CommitDetailHost = memo(function CommitDetailHost({ store, ...panel }: CommitDetailHostProps) {
  const detail = useStoreValue(store);
  const { repoPath } = panel;
  const oid = detail?.commit.oid;
  const base = detail?.base ?? null;
  const fetchFiles = useCallback(
    (paths: string[]): Promise<FileDiff[]> => (repoPath && oid && base !== null ? api.diffFiles(repoPath, base, oid, paths) : Promise.resolve([])),
    [repoPath, oid, base],
  );
  return detail ? <CommitDetailPanel detail={detail} fetchFiles={fetchFiles} {...panel} /> : null;
});
