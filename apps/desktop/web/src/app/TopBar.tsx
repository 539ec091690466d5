// The bar across the top: logo and name, repository switcher, branch chip, and the window's toggles.
import Badge from '@mui/material/Badge';
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import Chip from '@mui/material/Chip';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import ListSubheader from '@mui/material/ListSubheader';
import MenuItem from '@mui/material/MenuItem';
import Typography from '@mui/material/Typography';
import { useState, type ReactNode } from 'react';
import { currentLocale, LANGUAGES, setLocale, translate, type Locale } from '../i18n/i18n';
import { LOCALE_KEY } from '../settings/keys';
import type { RecentRepo } from '../settings/recents';
import { writeStored } from '../settings/storage';
import { BRAND } from '../theme/scales';
import { ConfirmDialog } from '../ui/Confirm';
import { LazyMenu, MountOnOpen } from '../ui/MountOnOpen';
import { Tip } from '../ui/Tip';
import { ChangesIcon, CheckIcon, ChevronDownIcon, CloseIcon, CommandIcon, FolderIcon, GearIcon, PanelLeftIcon, PanelRightIcon, PlusIcon } from '../ui/icons';
import { Logo } from './Logo';
import { baseName } from './shared';
import { shortcutText } from './shortcuts';
import { MONO_STACK as MONO } from '../theme/tokens';


export function badgeCount(n: number): string {
  return n > 999 ? '999+' : String(n);
}

function Brand({ busy }: { busy: boolean }) {
  return (
    <>
      <Logo size={28} intro busy={busy} />
      <Typography
        component="span"
        sx={{ fontWeight: 800, letterSpacing: '-0.02em', fontSize: '1.05rem', background: BRAND.gradient, WebkitBackgroundClip: 'text', backgroundClip: 'text', color: 'transparent' }}
      >
        Tarnvik
      </Typography>
    </>
  );
}

function BarButton({ label, pressed, onClick, children, testId }: { label: string; pressed?: boolean; onClick: () => void; children: ReactNode; testId?: string }) {
  return (
    <Tip title={label}>
      <IconButton
        size="small"
        aria-label={label.split('  ')[0]}
        aria-pressed={pressed}
        onClick={onClick}
        data-testid={testId}
        sx={{ borderRadius: 1, color: pressed ? 'primary.main' : 'text.secondary', bgcolor: pressed ? 'action.selected' : undefined, fontSize: 18 }}
      >
        {children}
      </IconButton>
    </Tip>
  );
}

function LanguageMenu() {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const locale = currentLocale() === 'pseudo' ? 'en' : currentLocale();
  const lang = LANGUAGES.find((l) => l.code === locale) ?? LANGUAGES[0];
  const label = `${translate('language.label')}: ${lang.label}`;
  const choose = async (code: Locale) => {
    setAnchor(null);
    try {
      await setLocale(code);
      writeStored(LOCALE_KEY, code);
    } catch {
      // a catalogue that fails to load leaves the current language
    }
  };
  return (
    <>
      <Tip title={label}>
        <IconButton size="small" aria-label={label} onClick={(e) => setAnchor(e.currentTarget)} data-testid="language" sx={{ borderRadius: 1, width: 30, height: 30, color: 'text.secondary' }}>
          <Box component="span" sx={lang.code === 'en' ? { fontSize: 11, letterSpacing: '0.04em', fontWeight: 700 } : { fontSize: 13, fontWeight: 700 }}>
            {lang.short}
          </Box>
        </IconButton>
      </Tip>
      <LazyMenu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        {LANGUAGES.map((l) => (
          <MenuItem key={l.code} selected={l.code === lang.code} onClick={() => void choose(l.code)}>
            <ListItemIcon sx={{ fontSize: 16 }}>{l.code === lang.code && <CheckIcon />}</ListItemIcon>
            <ListItemText>{l.label}</ListItemText>
          </MenuItem>
        ))}
      </LazyMenu>
    </>
  );
}

export interface TopBarProps {
  busy: boolean;
  repoPath: string | null;
  branch: string | null;
  recents: RecentRepo[];
  changedCount: number;
  drawerPinned: boolean;
  stagingPinned: boolean;
  onToggleDrawer: () => void;
  onToggleStaging: () => void;
  onChangedFiles: () => void;
  /** the command palette; without it the button is not offered */
  onPalette?: () => void;
  onSettings: () => void;
  onCloseRepo: () => void;
  onOpenRepo: (path: string) => void;
  onRemoveRecent: (path: string) => void;
}

export function TopBar(p: TopBarProps) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [removing, setRemoving] = useState<RecentRepo | null>(null);
  const repoName = p.repoPath ? (p.recents.find((r) => r.path === p.repoPath)?.name ?? baseName(p.repoPath)) : '';
  return (
    <Box component="header" sx={{ flexShrink: 0 }}>
      <Box sx={{ height: 44, display: 'flex', alignItems: 'center', gap: 1, px: 1.5, borderBottom: 1, borderColor: 'divider' }}>
        {p.repoPath ? (
          <Tip title={translate('topbar.closeRepo')}>
            <ButtonBase onClick={p.onCloseRepo} aria-label={translate('topbar.closeRepo')} data-testid="home" sx={{ display: 'flex', gap: 1, borderRadius: 1, px: 0.5, py: 0.25 }}>
              <Brand busy={p.busy} />
            </ButtonBase>
          </Tip>
        ) : (
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 0.5 }}>
            <Brand busy={p.busy} />
          </Box>
        )}
        {p.repoPath && (
          <>
            <Divider orientation="vertical" flexItem sx={{ my: 1.25, mx: 0.5 }} />
            <ButtonBase
              onClick={(e) => setAnchor(e.currentTarget)}
              data-testid="repo-switcher"
              sx={{ display: 'flex', alignItems: 'center', gap: 0.75, px: 1, py: 0.5, borderRadius: 1, '&:hover': { bgcolor: 'action.hover' } }}
            >
              <FolderIcon sx={{ color: 'text.secondary', fontSize: 17 }} />
              <Typography noWrap sx={{ fontWeight: 700, maxWidth: 280, fontSize: '0.85rem' }}>{repoName}</Typography>
              <ChevronDownIcon sx={{ color: 'text.secondary', fontSize: 15 }} />
            </ButtonBase>
            {p.branch && (
              <Tip title={p.branch}>
                <Chip
                  size="small"
                  variant="outlined"
                  label={p.branch}
                  data-testid="branch-chip"
                  sx={{ fontFamily: MONO, maxWidth: 600, fontSize: '0.72rem', '& .MuiChip-label': { overflow: 'hidden', textOverflow: 'ellipsis' } }}
                />
              </Tip>
            )}
          </>
        )}
        <Box sx={{ flex: 1 }} />
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.25, p: 0.25, borderRadius: 1.5, bgcolor: 'action.hover' }}>
          {p.repoPath && p.changedCount > 0 && (
            <BarButton label={translate('topbar.changedFiles')} onClick={p.onChangedFiles} testId="changed-files">
              <Badge badgeContent={badgeCount(p.changedCount)} color="primary" max={Number.MAX_SAFE_INTEGER} sx={{ '& .MuiBadge-badge': { fontSize: 9, height: 15, minWidth: 15, px: 0.5 } }}>
                <ChangesIcon />
              </Badge>
            </BarButton>
          )}
          {p.repoPath && (
            <>
              <BarButton label={`${translate('cmd.toggleLeft')}  ${shortcutText('toggleLeft')}`} pressed={p.drawerPinned} onClick={p.onToggleDrawer}>
                <PanelLeftIcon />
              </BarButton>
              <BarButton label={`${translate('cmd.toggleRight')}  ${shortcutText('toggleRight')}`} pressed={p.stagingPinned} onClick={p.onToggleStaging}>
                <PanelRightIcon />
              </BarButton>
            </>
          )}
          {p.onPalette && (
            <BarButton label={`${translate('cmd.commandPalette')}  ${shortcutText('palette')}`} onClick={p.onPalette}>
              <CommandIcon />
            </BarButton>
          )}
          <LanguageMenu />
          <BarButton label={translate('settings.open')} onClick={p.onSettings}>
            <GearIcon />
          </BarButton>
        </Box>
      </Box>
      <Box sx={{ height: 2, background: BRAND.gradient, opacity: 0.75 }} />
      <LazyMenu
        anchorEl={anchor}
        open={anchor !== null}
        onClose={() => setAnchor(null)}
        slotProps={{ paper: { sx: { minWidth: 300, maxWidth: 420 } } }}
        MenuListProps={{ subheader: <ListSubheader sx={{ lineHeight: '32px' }}>{translate('topbar.repositories')}</ListSubheader> }}
      >
        {p.recents.map((r) => {
          const current = r.path === p.repoPath;
          return (
            <MenuItem
              key={r.path}
              selected={current}
              onClick={() => {
                setAnchor(null);
                if (!current) p.onOpenRepo(r.path);
              }}
              sx={{ gap: 1 }}
            >
              <ListItemIcon sx={{ fontSize: 16, minWidth: '20px !important' }}>{current && <CheckIcon />}</ListItemIcon>
              <ListItemText
                primary={r.name}
                secondary={r.path}
                slotProps={{ primary: { noWrap: true, sx: { fontWeight: current ? 700 : 500 } }, secondary: { noWrap: true, sx: { fontSize: '0.7rem' } } }}
              />
              <Tip title={translate('repo.removeConfirm')}>
                <IconButton
                  size="small"
                  aria-label={translate('repo.removeConfirm')}
                  onClick={(e) => {
                    e.stopPropagation();
                    setRemoving(r);
                  }}
                >
                  <CloseIcon fontSize="small" />
                </IconButton>
              </Tip>
            </MenuItem>
          );
        })}
        <Divider />
        <MenuItem
          onClick={() => {
            setAnchor(null);
            p.onCloseRepo();
          }}
        >
          <ListItemIcon sx={{ fontSize: 16 }}><PlusIcon /></ListItemIcon>
          <ListItemText>{translate('topbar.addRepo')}</ListItemText>
        </MenuItem>
      </LazyMenu>
      {/* The switcher always asks, whatever the confirmation setting says. */}
      <MountOnOpen open={removing !== null}>
        <ConfirmDialog
          open={removing !== null}
          title={translate('repo.removeTitle')}
          message={translate('repo.removeMessage', { name: removing?.name ?? '' })}
          confirmLabel={translate('repo.removeConfirm')}
          onCancel={() => setRemoving(null)}
          onConfirm={() => {
            if (removing) p.onRemoveRecent(removing.path);
            setRemoving(null);
          }}
        />
      </MountOnOpen>
    </Box>
  );
}
