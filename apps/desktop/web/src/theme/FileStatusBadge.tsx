import Box from '@mui/material/Box';
import { useTheme } from '@mui/material/styles';
import { contrastText } from './colour';
import { radiusScale, STATUS_LETTER, statusColor, TYPE, type FileStatusKind } from './scales';

export function FileStatusBadge({ status, title }: { status: FileStatusKind; title: string }) {
  const theme = useTheme();
  const bg = statusColor(theme, status);
  return (
    <Box
      component="span"
      title={title}
      aria-label={title}
      sx={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        width: 16,
        height: 16,
        flex: '0 0 auto',
        borderRadius: `${radiusScale(theme.shape.borderRadius as number).inline}px`,
        bgcolor: bg,
        color: contrastText(bg),
        fontFamily: 'JetBrains Mono, ui-monospace, monospace',
        fontWeight: 700,
        fontSize: TYPE.micro,
        lineHeight: 1,
      }}
    >
      {STATUS_LETTER[status]}
    </Box>
  );
}
