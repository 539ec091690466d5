// The diff viewer's header: file navigation, the path, the layout switch, the side, staging the whole
// file, the whole-file switch, history, blame and Close. Plain elements under the static diff sheet
// (drawn like the library's small buttons, icon buttons and toggle group), with tooltips made on first
// hover: opening a diff draws the header without computing or inserting any style rule, and the header
// is drawn once per opened file, before its diff has arrived.
import { memo, type ReactNode } from 'react';
import type { Theme } from '@mui/material/styles';
import { alpha } from '@mui/material/styles';
import type { CSSProperties } from 'react';
import { translate } from '../../i18n/i18n';
import type { DiffView } from '../../settings/settings';
import { COMPACT_LABEL } from '../../ui/compact';
import { BlameIcon, ChevronLeftIcon, ChevronRightIcon, ClockIcon, CloseIcon, FoldIcon, UnfoldIcon } from '../../ui/icons';
import { Tip } from '../../ui/Tip';
import { diffSheetVars } from '../diff/DiffParts';
import { perTheme } from '../../theme/perTheme';

/** The row sheet's custom properties plus the header's own, one object per theme. */
export const viewerVars = perTheme((t: Theme): CSSProperties => {
  const p = t.palette;
  const a = p.action;
  const vars = {
    ...diffSheetVars(t),
    '--dv-active': a.active,
    '--dv-active-hover': alpha(a.active, a.hoverOpacity),
    '--dv-text': p.text.primary,
    '--dv-text-hover': alpha(p.text.primary, a.hoverOpacity),
    '--dv-text-selected': alpha(p.text.primary, a.selectedOpacity),
    '--dv-text-selected-hover': alpha(p.text.primary, a.selectedOpacity + a.hoverOpacity),
    '--dv-button-spacing': t.typography.button.letterSpacing,
    '--dv-icon-transition': t.transitions.create('background-color', { duration: t.transitions.duration.shortest }),
    '--dv-button-all': t.transitions.create(['background-color', 'box-shadow', 'border-color'], { duration: t.transitions.duration.short }),
    '--dv-glyph-transition': t.transitions.create('fill', { duration: t.transitions.duration.shorter }),
  } as CSSProperties;
  return vars;
});

type Icon = { paths?: ReactNode };

/** One of the line icons as a plain element (its rules in the sheet). */
function Glyph({ icon }: { icon: Icon }) {
  return (
    <svg className="dv-glyph" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      {icon.paths}
    </svg>
  );
}

/** A small round icon button; disabled ones sit in a span, so their tooltip still shows. */
function IconBtn({ title, icon, disabled, onClick, testId, className }: { title: string; icon: Icon; disabled?: boolean; onClick: () => void; testId: string; className?: string }) {
  const button = (
    <button type="button" className={className ? `dv-ibtn ${className}` : 'dv-ibtn'} aria-label={title} disabled={disabled} onClick={onClick} data-testid={testId}>
      <Glyph icon={icon} />
    </button>
  );
  return <Tip title={title}>{className ? button : <span>{button}</span>}</Tip>;
}

/** A small text button with an icon whose label gives way to the icon in a narrow header. */
function ActionBtn({ label, tip, icon, disabled, onClick, testId }: { label: string; tip: string; icon: Icon; disabled?: boolean; onClick: () => void; testId: string }) {
  return (
    <Tip title={tip}>
      <button type="button" className="dv-tail dv-extra dv-tbtn" disabled={disabled} onClick={onClick} data-testid={testId}>
        <span className="dv-start"><Glyph icon={icon} /></span>
        <span className={COMPACT_LABEL}>{label}</span>
      </button>
    </Tip>
  );
}

export interface DiffHeaderProps {
  path: string;
  staged: boolean;
  busy: boolean;
  /** the layout switch shows for text diffs (and while the diff is on its way) */
  text: boolean;
  /** staging the whole file and the whole-file view apply to a diff with changes */
  canWhole: boolean;
  expanded: boolean;
  mode: DiffView;
  onMode: (v: DiffView) => void;
  /** the file's place in its list, when there is more than one file to walk */
  place: { index: number; count: number } | null;
  onNavigate: (step: number) => void;
  onApplyFile?: () => void;
  onToggleExpand?: () => void;
  onHistory?: () => void;
  onBlame?: () => void;
  onClose: () => void;
}

export const DiffHeader = memo(function DiffHeader(props: DiffHeaderProps) {
  const { path, staged, busy, text, canWhole, expanded, mode, onMode, place, onNavigate, onApplyFile, onToggleExpand, onHistory, onBlame, onClose } = props;
  return (
    <div className="dv-header">
      <div className="dv-row">
        {place && (
          <div className="dv-nav">
            <IconBtn title={translate('diff.file.prev')} icon={ChevronLeftIcon} disabled={busy || place.index <= 0} onClick={() => onNavigate(-1)} testId="diff-prev" />
            <span className="dv-count" data-testid="diff-count">{translate('diff.file.count', { i: place.index + 1, n: place.count })}</span>
            <IconBtn title={translate('diff.file.next')} icon={ChevronRightIcon} disabled={busy || place.index >= place.count - 1} onClick={() => onNavigate(1)} testId="diff-next" />
          </div>
        )}
        <div className="dv-path" data-testid="diff-path" title={path}>{path}</div>
        <div className="dv-break" />
        {text && (
          <div className="dv-tail">
            <div className="dv-switch" role="group">
              {(['unified', 'split'] as const).map((v) => (
                <button key={v} type="button" className="dv-switch-btn" aria-pressed={mode === v} value={v} onClick={() => mode !== v && onMode(v)} data-testid={`diff-${v}`}>
                  {translate(v === 'unified' ? 'diff.unified' : 'diff.split')}
                </button>
              ))}
            </div>
          </div>
        )}
        <span className="dv-tail dv-side" data-staged={staged ? '' : undefined}>
          {translate(staged ? 'diff.stagedSide' : 'diff.unstagedSide')}
        </span>
        {onApplyFile && canWhole && (
          <button type="button" className="dv-tail dv-push dv-extra dv-tbtn" data-variant="outlined" disabled={busy} onClick={onApplyFile} data-testid="diff-apply-file">
            {translate(staged ? 'diff.unstageAll' : 'diff.stageAll')}
          </button>
        )}
        {onToggleExpand && canWhole && (
          <ActionBtn
            label={translate(expanded ? 'diff.collapse' : 'diff.expand')}
            tip={translate(expanded ? 'diff.collapseHint' : 'diff.expandHint')}
            icon={expanded ? FoldIcon : UnfoldIcon}
            disabled={busy}
            onClick={onToggleExpand}
            testId="diff-expand"
          />
        )}
        {onHistory && <ActionBtn label={translate('history.action')} tip={translate('history.action')} icon={ClockIcon} onClick={onHistory} testId="diff-history" />}
        {onBlame && text && <ActionBtn label={translate('blame.action')} tip={translate('blame.action')} icon={BlameIcon} onClick={onBlame} testId="diff-blame" />}
        <IconBtn title={translate('diff.close')} icon={CloseIcon} onClick={onClose} testId="diff-close" className="dv-close" />
      </div>
    </div>
  );
});
