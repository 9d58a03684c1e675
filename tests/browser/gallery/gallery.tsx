// A page of every shared component, for browser checks and review screenshots only. The query
// picks the scope (?scope=ride) and the interface locale (?locale=en).
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import {
  APP_ICON_NAMES,
  ActionButton,
  Announcer,
  AppIcon,
  BrandCover,
  Card,
  CenteredMessage,
  Choice,
  Field,
  IconButton,
  ListItem,
  Meter,
  MountainPass,
  NoticeHeading,
  PinnedAction,
  PinnedActions,
  Pressable,
  announce,
  Profile,
  ProfileBars,
  Row,
  Section,
  Segments,
  Sierra,
  StatGrid,
  SummitBadge,
  Surface,
  TextField,
  ThemedText,
  ThemedView,
  ZoneDot,
} from "../../../app/components";
import {
  ABSENT_FIGURE,
  formatClock,
  formatRideStart,
  formatTarget,
  metricValue,
  useCopy,
  zoneLabel,
} from "../../../app/formatters";
import { setInterfaceLocaleProvider, useStrings } from "../../../app/strings";
import {
  Fills,
  ThemePortal,
  ThemeScopeView,
  documentFontRegistry,
  loadFontFaces,
  useLayoutClass,
  type ThemeScope,
} from "../../../app/theme";

const query = new URLSearchParams(location.search);
const scope: ThemeScope = query.get("scope") === "ride" ? "ride" : "brisa";
const locale = query.get("locale") === "en" ? "en" : "es-MX";
setInterfaceLocaleProvider(() => locale);
document.documentElement.lang = locale;

const PERCENTS = [50, 55, 62, 70, 88, 95, 105, 112, 120, 130, 150, 95, 60, 45];

function Gallery() {
  const texts = useStrings();
  const copy = useCopy();
  const layout = useLayoutClass();
  const [segment, setSegment] = useState(0);
  const [presses, setPresses] = useState(0);
  return (
    <ThemeScopeView
      scope={scope}
      style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: 24, gap: 16 }}
    >
      <ThemedView style={{ gap: 16, padding: 16 }}>
        <span data-testid="layout" hidden>
          {layout}
        </span>
        <span data-testid="presses" hidden>
          {presses}
        </span>
        <ThemedText type="title">{texts.results.title}</ThemedText>
        <ThemedText type="subtitle">{texts.preflight.title}</ThemedText>
        <ThemedText>{copy("Texto en español", "Text in English")}</ThemedText>
        <ThemedText type="small" themeColor="textSecondary">
          {formatRideStart(Date.UTC(2026, 2, 31, 18, 5), locale, "UTC")} · {formatClock(3723)} ·{" "}
          {formatTarget(250, 80)} · {metricValue(null)} · {ABSENT_FIGURE}
        </ThemedText>
        <ThemedText type="smallBold">{zoneLabel(texts, 3)}</ThemedText>
        <ThemedText type="linkPrimary">{texts.results.library}</ThemedText>
        <ThemedText type="code">velandro --version 1.15.1</ThemedText>
        <Row>
          <ActionButton
            text={texts.results.done}
            accessibilityLabel={`${texts.results.done} (counted)`}
            onPress={() => setPresses((n) => n + 1)}
          />
          <ActionButton text={texts.results.retry} tone="secondary" />
          <ActionButton text={texts.results.deleteAction} tone="danger" density="compact" />
          <ActionButton
            text={texts.results.cancel}
            accessibilityLabel={`${texts.results.cancel} (disabled)`}
            disabled
            onPress={() => setPresses((n) => n + 100)}
          />
        </Row>
        <ActionButton text={texts.preflight.goToRide} stretch />
        <Row>
          <Choice label={zoneLabel(texts, 2)} icon="check" on />
          <Choice label={zoneLabel(texts, 4)} />
          <Choice label={texts.preflight.configureFtp} kind="primary" icon="ride" />
          <Choice label={texts.results.deleteAction} kind="danger" />
          <Choice label={texts.results.cancel} disabled />
          <Choice label="1" kind="rating" />
          <Choice label={zoneLabel(texts, 7)} half />
        </Row>
        <Segments
          items={[texts.tabs.home, texts.tabs.library, texts.tabs.ride]}
          selectedIndex={segment}
          onSelect={setSegment}
        />
        <Row>
          <IconButton icon="refresh" label={texts.results.retry} />
          <IconButton icon="favorite" label="favorite" />
          <IconButton icon="saveStar" label="saveStar" />
          <Pressable
            accessibilityLabel={texts.history.title}
            accessibilityHint="Ctrl+4"
            onPress={() => announce(texts.results.loading)}
          >
            <AppIcon name="history" />
          </Pressable>
          <a role="tab" href="#tab" aria-label={texts.tabs.home}>
            <AppIcon name="home" />
          </a>
        </Row>
        <Surface style={{ padding: 8 }}>
          <ListItem icon="history" title={texts.history.title} detail={texts.results.loading} />
          <ListItem icon="profile" title={texts.tabs.settings} />
        </Surface>
        <Card title={texts.results.title}>
          <StatGrid
            figures={[
              { label: texts.results.averagePower, value: "212 W" },
              { label: texts.results.normalizedPower, value: "231 W" },
              {
                label: texts.results.averageHeartRate,
                value: ABSENT_FIGURE,
                spokenValue: texts.results.noData,
              },
              { label: texts.results.maxCadence, value: "96" },
            ]}
          />
          <Meter value={30} total={60} />
          <Meter value={5} total={0} />
        </Card>
        <Section title={texts.preflight.title}>
          <Row style={{ width: "100%" }}>
            <Field label="FTP" inline settings={{ placeholder: "250", inputMode: "numeric" }} />
            <Field label="Peso" inline settings={{ placeholder: "70" }} />
          </Row>
          <TextField placeholder={texts.searchPlaceholder} aria-label={texts.searchShort} />
          <Field label={texts.results.title} settings={{ multiline: true }} />
        </Section>
        <ProfileBars
          percents={PERCENTS}
          height={60}
          ftpLabel="FTP"
          accessibilityLabel={texts.preflight.title}
        />
        <Profile
          bars={PERCENTS.map((value, index) => ({
            value,
            widthWeight: index % 3 === 0 ? 2 : 1,
            label: `${value}`,
            selected: index === 4,
          }))}
        />
        <Row>
          {[1, 2, 3, 4, 5, 6, 7].map((zone) => (
            <ZoneDot key={zone} zone={zone} />
          ))}
        </Row>
        <NoticeHeading>
          <ThemedText type="subtitle" themeColor="onBrand">
            {texts.preflight.title}
          </ThemedText>
          <ThemedText themeColor="onBrand">{texts.preflight.notReady}</ThemedText>
        </NoticeHeading>
        <div data-testid="icons" style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
          {APP_ICON_NAMES.map((name) => (
            <AppIcon key={name} name={name} color={scope === "ride" ? "#7FE0F0" : "#14698F"} />
          ))}
        </div>
        <div data-testid="stars" style={{ display: "flex", gap: 16 }}>
          <AppIcon name="favorite" size={96} color="#0B2433" />
          <AppIcon name="saveStar" size={96} color="#0B2433" />
        </div>
        <Box2>
          <BrandCover />
          <BrandCover compact />
        </Box2>
        <div id="velandro-dawn" style={{ position: "relative" }}>
          <Sierra />
        </div>
        <MountainPass />
        <SummitBadge />
        <div style={{ height: 320, display: "flex" }}>
          <CenteredMessage
            text={texts.results.notFound}
            actions={<ActionButton text={texts.results.library} />}
            illustration={<SummitBadge />}
          />
        </div>
        <div style={{ height: 240, position: "relative", display: "flex" }}>
          <PinnedActions notice={<ThemedText type="small">{texts.preflight.notReady}</ThemedText>}>
            <PinnedAction>
              <ActionButton text={texts.results.done} tone="secondary" stretch />
            </PinnedAction>
            <PinnedAction>
              <ActionButton text={texts.preflight.goToRide} stretch />
            </PinnedAction>
          </PinnedActions>
        </div>
        <ThemeScopeView
          scope="ride"
          style={{ backgroundImage: Fills.ride.gradient, backgroundColor: Fills.ride.color }}
        >
          <div className="ride-console" data-testid="ride-console" style={{ height: 260 }}>
            <div className="ride-title">
              <h1>{texts.tabs.ride}</h1>
            </div>
            <div className="ride-data">
              <div className="velandro-metric">
                <span>{texts.results.averagePower}</span>
                <strong className="live">212</strong>
              </div>
            </div>
            <div className="ride-keys">
              <span>Espacio</span>
              <kbd>Space</kbd>
              <kbd>↑</kbd>
            </div>
          </div>
        </ThemeScopeView>
      </ThemedView>
      <ThemePortal>
        <ThemedText type="small" className="portal-text">
          {texts.results.loading}
        </ThemedText>
      </ThemePortal>
      <Announcer />
    </ThemeScopeView>
  );
}

function Box2({ children }: { children: React.ReactNode }) {
  return <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 16 }}>{children}</div>;
}

const fonts = loadFontFaces(documentFontRegistry(document));
void fonts.then((result) => {
  (window as unknown as { __fonts: unknown }).__fonts = result.ok
    ? "loaded"
    : `failed: ${String((result.error as Error)?.name)}`;
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <Gallery />
    </StrictMode>,
  );
});
