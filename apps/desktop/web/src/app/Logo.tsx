// The product mark: a ring, a trunk with a dot at each end and a branch curving off to a third dot.
// It can draw itself in once per page, and shows an orbiting arc while the application works.
import Box from '@mui/material/Box';
import { keyframes, useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import { useEffect, useRef, useState } from 'react';
import { REDUCED_MOTION_QUERY } from '../theme/ThemeProvider';

const INTRO_MS = 1300;
const BUSY_DELAY_MS = 200;
const BUSY_MIN_MS = 1600;
const FADE_MS = 350;
let introPlayed = false;

const draw = keyframes`from { stroke-dashoffset: 1; } to { stroke-dashoffset: 0; }`;
const pop = keyframes`from { transform: scale(0); } to { transform: scale(1); }`;
const sweep = keyframes`0% { stroke-dasharray: 0.08 1; } 50% { stroke-dasharray: 0.45 1; } 100% { stroke-dasharray: 0.08 1; }`;
const turn = keyframes`from { transform: rotate(0deg); } to { transform: rotate(360deg); }`;
const travel = keyframes`0%, 100% { opacity: 0.25; } 50% { opacity: 1; }`;

/** Busy display rule: starts after 200 ms of work, then lasts at least 1.6 s; never during the intro. */
function useBusyShown(busy: boolean, blocked: boolean): boolean {
  const [shown, setShown] = useState(false);
  const since = useRef(0);
  useEffect(() => {
    if (busy && !shown && !blocked) {
      const t = setTimeout(() => {
        since.current = Date.now();
        setShown(true);
      }, BUSY_DELAY_MS);
      return () => clearTimeout(t);
    }
    if (!busy && shown) {
      const left = BUSY_MIN_MS - (Date.now() - since.current);
      const t = setTimeout(() => setShown(false), Math.max(0, left));
      return () => clearTimeout(t);
    }
    return undefined;
  }, [busy, shown, blocked]);
  return shown;
}

export function Logo({ size = 28, intro = false, busy = false }: { size?: number; intro?: boolean; busy?: boolean }) {
  const theme = useTheme();
  const reduced = useMediaQuery(REDUCED_MOTION_QUERY, { noSsr: true });
  const [playing] = useState(() => {
    const play = intro && !introPlayed && !reduced;
    if (play) introPlayed = true;
    return play;
  });
  const [inIntro, setInIntro] = useState(playing);
  useEffect(() => {
    if (!playing) return;
    const t = setTimeout(() => setInIntro(false), INTRO_MS);
    return () => clearTimeout(t);
  }, [playing]);
  const busyShown = useBusyShown(busy, inIntro || reduced);
  const [busyMounted, setBusyMounted] = useState(false);
  useEffect(() => {
    if (busyShown) {
      setBusyMounted(true);
      return;
    }
    const t = setTimeout(() => setBusyMounted(false), FADE_MS);
    return () => clearTimeout(t);
  }, [busyShown]);

  const primary = theme.palette.primary.main;
  const secondary = theme.palette.secondary.main;
  const stroke = { fill: 'none', strokeWidth: 3.2, strokeLinecap: 'round' as const };
  const anim = (delay: number, dur = 420) =>
    playing ? { strokeDasharray: 1, strokeDashoffset: 1, animation: `${draw} ${dur}ms ${delay}ms ease-out forwards` } : {};
  const dot = (delay: number) =>
    playing ? { transform: 'scale(0)', transformBox: 'fill-box', transformOrigin: 'center', animation: `${pop} 260ms ${delay}ms ease-out forwards` } : {};
  const fade = `opacity ${FADE_MS}ms ease-out`;

  return (
    <Box sx={{ position: 'relative', width: size, height: size, flexShrink: 0 }} data-testid="logo" data-busy={busyShown ? 'true' : 'false'} aria-hidden>
      <Box component="svg" viewBox="0 0 48 48" sx={{ position: 'absolute', inset: 0, width: size, height: size, opacity: busyShown ? 0 : 1, transition: fade }}>
        <Box component="circle" cx="24" cy="24" r="20.5" pathLength={1} stroke={primary} sx={{ ...stroke, strokeWidth: 2.6, ...anim(0, 520) }} />
        <Box component="path" d="M18 13v22" pathLength={1} stroke={primary} sx={{ ...stroke, ...anim(380) }} />
        <Box component="path" d="M18 29c0-6 4-8.5 10.5-10" pathLength={1} stroke={secondary} sx={{ ...stroke, ...anim(640) }} />
        <Box component="circle" cx="18" cy="13" r="3.4" fill={primary} sx={dot(760)} />
        <Box component="circle" cx="18" cy="35" r="3.4" fill={primary} sx={dot(860)} />
        <Box component="circle" cx="31" cy="18" r="3.4" fill={secondary} sx={dot(980)} />
      </Box>
      {busyMounted && (
        <Box
          component="svg"
          viewBox="0 0 48 48"
          sx={{ position: 'absolute', inset: 0, width: size, height: size, opacity: busyShown ? 1 : 0, transition: fade, animation: `${turn} 3.2s linear infinite` }}
        >
          <circle cx="24" cy="24" r="20.5" fill="none" stroke={primary} strokeOpacity={0.18} strokeWidth={2.6} />
          <Box component="circle" cx="24" cy="24" r="20.5" pathLength={1} stroke={primary} sx={{ ...stroke, strokeWidth: 2.6, animation: `${sweep} 1.6s ease-in-out infinite` }} />
          {[0, 1, 2].map((i) => (
            <Box key={i} component="circle" cx={18 + i * 6.5} cy={24 - i * 3} r="3" fill={i === 2 ? secondary : primary} sx={{ animation: `${travel} 1.6s ${i * 0.25}s ease-in-out infinite` }} />
          ))}
        </Box>
      )}
    </Box>
  );
}
