// Where the diff viewer lives in the window: it reads the shown diff from its own store, so an answer
// draws the viewer and nothing around it. A chosen file whose diff is on its way shows the viewer's
// frame and header at once; the answer then draws only the rows.
import { memo } from 'react';
import type { FileStatus } from '../../api/records';
import { DiffViewer, type DiffViewerProps } from './DiffViewer';
import { usePreview, type Preview, type PreviewStore } from './previewStore';

export interface DiffViewerHostProps {
  previews: PreviewStore;
  busy: boolean;
  /** the lists the viewer's file navigation walks */
  staged: FileStatus[];
  unstaged: FileStatus[];
  viewerProps: (p: Preview) => Omit<DiffViewerProps, 'diff' | 'path'>;
}

export const DiffViewerHost = memo(function DiffViewerHost({ previews, viewerProps }: DiffViewerHostProps) {
  const preview = usePreview(previews);
  return preview ? <DiffViewer path={preview.file} diff={preview.diff} {...viewerProps(preview)} /> : null;
});
