// The page: theme, confirmations and the application root, or a notice when no back end is present.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { shellMissing } from '../api/ipc';
import { currentLocale, onLocaleChange, translate } from '../i18n/i18n';
import { QuenlithThemeProvider } from '../theme/ThemeProvider';
import { ConfirmProvider } from '../ui/Confirm';
import { AppRoot } from './AppRoot';

function NoShell() {
  return (
    <Box sx={{ p: 4 }} data-testid="no-shell">
      <Typography variant="h2" gutterBottom>
        {translate('err.noShell.title')}
      </Typography>
      <Typography>{translate('err.noShell.hint')}</Typography>
    </Box>
  );
}

export function App() {
  // A language change re-renders everything below.
  const [, setLocale] = useState(currentLocale());
  useEffect(() => onLocaleChange(setLocale), []);
  return (
    <QuenlithThemeProvider defaultThemeId="foundation" appOverrides>
      {shellMissing() ? (
        <NoShell />
      ) : (
        <ConfirmProvider>
          <AppRoot />
        </ConfirmProvider>
      )}
    </QuenlithThemeProvider>
  );
}
