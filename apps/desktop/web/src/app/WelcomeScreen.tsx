// The start page: open, clone or initialise a repository, or pick a recent one.
import Box from '@mui/material/Box';
import ButtonBase from '@mui/material/ButtonBase';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import type { RecentRepo } from '../settings/recents';
import { CloneIcon, CloseIcon, FolderIcon, SproutIcon } from '../ui/icons';
import { useConfirm } from '../ui/Confirm';
import { focusRing } from '../ui/rowKeys';
import { Logo } from './Logo';
import { shortcutText } from './shortcuts';
import { MONO_STACK as MONO } from '../theme/tokens';

function ActionCard({ icon, title, desc, shortcut, onClick, testId }: { icon: ReactNode; title: string; desc: string; shortcut?: string; onClick: () => void; testId: string }) {
  return (
    <ButtonBase
      onClick={onClick}
      data-testid={testId}
      sx={{
        flex: '1 1 200px', display: 'flex', flexDirection: 'column', alignItems: 'flex-start', textAlign: 'left', gap: 1,
        p: 2, borderRadius: 2, border: 1, borderColor: 'divider', bgcolor: 'background.paper',
        transition: (t) => t.transitions.create(['transform', 'border-color', 'box-shadow'], { duration: t.transitions.duration.short }),
        '&:hover': { transform: 'translateY(-2px)', borderColor: 'primary.main', boxShadow: 4 },
        ...focusRing,
      }}
    >
      <Box sx={{ width: 36, height: 36, borderRadius: 1.5, display: 'grid', placeItems: 'center', fontSize: 20, color: 'primary.main', bgcolor: (t) => alpha(t.palette.primary.main, 0.12) }}>
        {icon}
      </Box>
      <Typography sx={{ fontWeight: 700 }}>{title}</Typography>
      <Typography variant="body2" color="text.secondary" sx={{ flex: 1 }}>{desc}</Typography>
      {shortcut && (
        <Box component="kbd" sx={{ fontFamily: MONO, fontSize: '0.68rem', px: 0.75, py: 0.25, borderRadius: 1, border: 1, borderColor: 'divider', color: 'text.secondary', bgcolor: 'action.hover' }}>
          {shortcut}
        </Box>
      )}
    </ButtonBase>
  );
}

export interface WelcomeScreenProps {
  recents: RecentRepo[];
  inShell: boolean;
  onPickAndOpen: () => void;
  onOpenPath: (path: string) => void;
  onClone: () => void;
  onInit: () => void;
  onRemoveRecent: (path: string) => void;
}

export function WelcomeScreen({ recents, inShell, onPickAndOpen, onOpenPath, onClone, onInit, onRemoveRecent }: WelcomeScreenProps) {
  const confirm = useConfirm();
  const [showPath, setShowPath] = useState(false);
  const [path, setPath] = useState('');
  const remove = async (r: RecentRepo) => {
    const yes = await confirm({
      title: translate('repo.removeTitle'),
      message: translate('repo.removeMessage', { name: r.name }),
      confirmLabel: translate('repo.removeConfirm'),
    });
    if (yes) onRemoveRecent(r.path);
  };
  return (
    <Box
      data-testid="welcome"
      sx={{
        flex: 1, overflowY: 'auto',
        background: (t) => `radial-gradient(ellipse 70% 45% at 50% 0%, ${alpha(t.palette.primary.main, 0.14)}, transparent 70%)`,
      }}
    >
      <Box sx={{ maxWidth: 720, mx: 'auto', px: 3, pt: { xs: 5, md: 9 }, pb: 6 }}>
        <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', textAlign: 'center', mb: 5 }}>
          <Logo size={72} />
          <Typography
            component="h1"
            sx={{
              mt: 2, fontSize: '2.6rem', fontWeight: 800, letterSpacing: '-0.03em', lineHeight: 1.1,
              background: (t) => `linear-gradient(100deg, ${t.palette.text.primary} 20%, ${t.palette.primary.main})`,
              WebkitBackgroundClip: 'text', backgroundClip: 'text', color: 'transparent',
            }}
          >
            Tarnvik
          </Typography>
          <Typography color="text.secondary" sx={{ mt: 1, fontSize: '1.05rem' }}>{translate('welcome.tagline')}</Typography>
        </Box>
        <Box sx={{ display: 'flex', gap: 1.5, flexWrap: 'wrap' }}>
          <ActionCard
            testId="welcome-open"
            icon={<FolderIcon />}
            title={translate('welcome.open.title')}
            desc={translate('welcome.open.desc')}
            shortcut={shortcutText('openRepo')}
            onClick={() => (inShell ? onPickAndOpen() : setShowPath(true))}
          />
          <ActionCard testId="welcome-clone" icon={<CloneIcon />} title={translate('welcome.clone.title')} desc={translate('welcome.clone.desc')} shortcut={shortcutText('clone')} onClick={onClone} />
          <ActionCard testId="welcome-init" icon={<SproutIcon />} title={translate('welcome.init.title')} desc={translate('welcome.init.desc')} onClick={onInit} />
        </Box>
        {showPath && (
          <TextField
            autoFocus
            fullWidth
            size="small"
            placeholder={translate('welcome.pathPlaceholder')}
            value={path}
            onChange={(e) => setPath(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && path.trim() !== '') onOpenPath(path.trim());
            }}
            slotProps={{ htmlInput: { 'data-testid': 'welcome-path', spellCheck: false } }}
            sx={{ mt: 1.5 }}
          />
        )}
        <Typography variant="overline" component="h2" color="text.secondary" sx={{ display: 'block', mt: 5, mb: 1, fontWeight: 700, letterSpacing: '0.08em' }}>
          {translate('welcome.recent')}
        </Typography>
        {recents.length === 0 ? (
          <Typography color="text.disabled" variant="body2" sx={{ py: 2 }}>{translate('welcome.recentEmpty')}</Typography>
        ) : (
          <Box sx={{ display: 'flex', flexDirection: 'column', gap: 0.75 }} data-testid="recents">
            {recents.map((r) => (
              <Box
                key={r.path}
                sx={{
                  position: 'relative', display: 'flex', alignItems: 'center', borderRadius: 1.5, border: 1, borderColor: 'divider', bgcolor: 'background.paper',
                  '&:hover, &:focus-within': { borderColor: 'primary.main', '& .remove': { opacity: 1 } },
                }}
              >
                <ButtonBase onClick={() => onOpenPath(r.path)} sx={{ flex: 1, minWidth: 0, justifyContent: 'flex-start', gap: 1.5, px: 1.5, py: 1.1, borderRadius: 1.5, ...focusRing }}>
                  <FolderIcon sx={{ color: 'primary.main', fontSize: 18 }} />
                  <Box sx={{ minWidth: 0, textAlign: 'left' }}>
                    <Typography noWrap sx={{ fontWeight: 600, fontSize: '0.88rem' }}>{r.name}</Typography>
                    <Typography noWrap variant="caption" color="text.secondary" component="div" sx={{ fontFamily: MONO, fontSize: '0.7rem' }}>
                      {r.path}
                    </Typography>
                  </Box>
                </ButtonBase>
                <IconButton
                  className="remove"
                  size="small"
                  aria-label={translate('welcome.removeRecent', { name: r.name })}
                  onClick={() => void remove(r)}
                  sx={{ mr: 1, opacity: 0, '&:focus-visible': { opacity: 1 } }}
                >
                  <CloseIcon fontSize="small" />
                </IconButton>
              </Box>
            ))}
          </Box>
        )}
      </Box>
    </Box>
  );
}
