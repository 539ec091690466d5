// Line icons on a 24 by 24 grid: no fill, stroke in the current text colour, round caps and joins.
import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';
import type { ReactNode } from 'react';

function line(paths: ReactNode, name: string) {
  const Icon = (props: SvgIconProps) => (
    <SvgIcon
      aria-hidden
      {...props}
      sx={{ fill: 'none', stroke: 'currentColor', strokeWidth: 1.8, strokeLinecap: 'round', strokeLinejoin: 'round', fontSize: '1em', ...props.sx }}
    >
      {paths}
    </SvgIcon>
  );
  Icon.displayName = name;
  // the bare paths, for views that draw the icon as a plain <svg> under a static style sheet
  Icon.paths = paths;
  return Icon;
}

export const FolderIcon = line(<path d="M3 7.5A1.5 1.5 0 0 1 4.5 6H9l2 2h8.5A1.5 1.5 0 0 1 21 9.5v8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z" />, 'FolderIcon');
export const ChevronDownIcon = line(<path d="m6 9 6 6 6-6" />, 'ChevronDownIcon');
export const CheckIcon = line(<path d="m5 12.5 4.5 4.5L19 7.5" />, 'CheckIcon');
export const CloseIcon = line(<path d="M6 6l12 12M18 6 6 18" />, 'CloseIcon');
export const PlusIcon = line(<path d="M12 5v14M5 12h14" />, 'PlusIcon');
export const CloneIcon = line(<><path d="M12 4v11" /><path d="m7.5 10.5 4.5 4.5 4.5-4.5" /><path d="M5 19h14" /></>, 'CloneIcon');
export const SproutIcon = line(<><path d="M12 20v-8" /><path d="M12 12c0-4 2.5-6.5 7-6.5 0 4.5-2.5 6.5-7 6.5z" /><path d="M12 14c0-3-2-5-6-5 0 3.5 2 5 6 5z" /></>, 'SproutIcon');
export const GearIcon = line(<><circle cx="12" cy="12" r="3" /><path d="M12 2.8v2.4M12 18.8v2.4M2.8 12h2.4M18.8 12h2.4M5.5 5.5l1.7 1.7M16.8 16.8l1.7 1.7M5.5 18.5l1.7-1.7M16.8 7.2l1.7-1.7" /></>, 'GearIcon');
export const CommandIcon = line(<path d="M9 9V6.5A2.5 2.5 0 1 0 6.5 9H9zm0 0h6m-6 0v6m6-6V6.5A2.5 2.5 0 1 1 17.5 9H15zm0 0v6m0 0h2.5a2.5 2.5 0 1 1-2.5 2.5V15zm0 0H9m0 0v2.5A2.5 2.5 0 1 1 6.5 15H9z" />, 'CommandIcon');
export const BranchIcon = line(<><circle cx="6" cy="5.5" r="2" /><circle cx="6" cy="18.5" r="2" /><circle cx="18" cy="8" r="2" /><path d="M6 7.5v9M18 10c0 4-6 3.5-11 7" /></>, 'BranchIcon');
export const PanelLeftIcon = line(<><rect x="3.5" y="4.5" width="17" height="15" rx="2" /><path d="M9.5 4.5v15" /></>, 'PanelLeftIcon');
export const PanelRightIcon = line(<><rect x="3.5" y="4.5" width="17" height="15" rx="2" /><path d="M14.5 4.5v15" /></>, 'PanelRightIcon');
export const ChangesIcon = line(<><path d="M7 3.5h7l4.5 4.5v12.5H7z" /><path d="M14 3.5V8h4.5M10 13h5M12.5 10.5v5M10 18h5" /></>, 'ChangesIcon');
export const FetchIcon = line(<><path d="M20 12a8 8 0 1 1-2.3-5.6" /><path d="M20 4v4.5h-4.5" /></>, 'FetchIcon');
export const PullIcon = line(<><path d="M12 4v13" /><path d="m6.5 11.5 5.5 5.5 5.5-5.5" /><path d="M5 20.5h14" /></>, 'PullIcon');
export const PushIcon = line(<><path d="M12 20V7" /><path d="m6.5 12.5 5.5-5.5 5.5 5.5" /><path d="M5 3.5h14" /></>, 'PushIcon');
export const UndoIcon = line(<><path d="M9 14 4 9l5-5" /><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11" /></>, 'UndoIcon');
export const TrashIcon = line(<><path d="M4.5 7h15M10 11v6M14 11v6" /><path d="M6 7l1 12.5h10L18 7M9 7V4.5h6V7" /></>, 'TrashIcon');
export const WarningIcon = line(<><path d="M12 3.5 2.5 20h19z" /><path d="M12 10v4.5M12 17.3v.2" /></>, 'WarningIcon');
export const CommitIcon = line(<><circle cx="12" cy="12" r="3.5" /><path d="M3 12h5.5M15.5 12H21" /></>, 'CommitIcon');
export const TagIcon = line(<><path d="M3.5 12.5V4.5h8l9 9-8 8z" /><circle cx="8" cy="9" r="1.3" /></>, 'TagIcon');
export const ForceIcon = line(<><path d="M12 20V8" /><path d="m7 12.5 5-5 5 5M7 7.5l5-5 5 5" /></>, 'ForceIcon');
export const RefreshIcon = FetchIcon;
export const StashIcon = line(<><rect x="4" y="4" width="16" height="5" rx="1" /><path d="M5.5 9v9.5a1.5 1.5 0 0 0 1.5 1.5h10a1.5 1.5 0 0 0 1.5-1.5V9M10 13h4" /></>, 'StashIcon');
export const ArrowRightIcon = line(<path d="M5 12h14m-5-5 5 5-5 5" />, 'ArrowRightIcon');
export const ArrowUpIcon = line(<path d="M12 19V5m-5 5 5-5 5 5" />, 'ArrowUpIcon');
export const ArrowDownIcon = line(<path d="M12 5v14m-5-5 5 5 5-5" />, 'ArrowDownIcon');
export const ChevronLeftIcon = line(<path d="m15 6-6 6 6 6" />, 'ChevronLeftIcon');
export const ChevronRightIcon = line(<path d="m9 6 6 6-6 6" />, 'ChevronRightIcon');
export const CopyIcon = line(<><rect x="8.5" y="8.5" width="11" height="11" rx="1.5" /><path d="M15.5 8.5V5.5A1.5 1.5 0 0 0 14 4H5.5A1.5 1.5 0 0 0 4 5.5V14a1.5 1.5 0 0 0 1.5 1.5h3" /></>, 'CopyIcon');
export const PencilIcon = line(<><path d="M4 20l1-4.5L15.5 5a2.1 2.1 0 0 1 3 3L8 18.5z" /><path d="M13.5 7l3 3" /></>, 'PencilIcon');
export const SparkleIcon = line(<path d="M12 3.5l1.8 5.2 5.2 1.8-5.2 1.8L12 17.5l-1.8-5.2L5 10.5l5.2-1.8zM18.5 16l.7 2 2 .7-2 .7-.7 2-.7-2-2-.7 2-.7z" />, 'SparkleIcon');
export const PinIcon = line(<><path d="M9 4h6l-1 6 3 3H7l3-3z" /><path d="M12 13v7" /></>, 'PinIcon');
export const EyeIcon = line(<><path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" /><circle cx="12" cy="12" r="2.8" /></>, 'EyeIcon');
export const EyeOffIcon = line(<><path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" /><path d="M4 20 20 4" /></>, 'EyeOffIcon');
export const CloudIcon = line(<path d="M7 18.5h10.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.6 9.1 4.7 4.7 0 0 0 7 18.5z" />, 'CloudIcon');
export const FilterIcon = line(<path d="M4 5.5h16l-6.2 7.2v5.3l-3.6 1.8v-7.1z" />, 'FilterIcon');
export const PullRequestIcon = line(<><circle cx="6" cy="5.5" r="2" /><circle cx="6" cy="18.5" r="2" /><circle cx="18" cy="18.5" r="2" /><path d="M6 7.5v9M18 16.5V9.5a3 3 0 0 0-3-3h-4M13 4l-2.5 2.5L13 9" /></>, 'PullRequestIcon');
export const UnfoldIcon = line(<path d="M12 3.5v6M9 6.5l3-3 3 3M12 20.5v-6M9 17.5l3 3 3-3M5 12h14" />, 'UnfoldIcon');
export const FoldIcon = line(<path d="M12 3.5v6M9 6.5l3 3 3-3M12 20.5v-6M9 17.5l3-3 3 3M5 12h14" />, 'FoldIcon');
export const ClockIcon = line(<><circle cx="12" cy="12" r="8.5" /><path d="M12 7.5V12l3 2" /></>, 'ClockIcon');
export const BlameIcon = line(<><path d="M3.5 6.5h9M3.5 12h9M3.5 17.5h6" /><circle cx="17.5" cy="9" r="2.3" /><path d="M13.8 18c.6-2.4 2-3.6 3.7-3.6s3.1 1.2 3.7 3.6" /></>, 'BlameIcon');
