-- Schema "api": the rider's rides, FTP records, generated workouts and ride-cloud consent, and the
-- built-in catalog's workout contents. Every row of a rider is keyed by the account id, and the
-- row-level policies compare it with the caller's token (auth.uid()).

create schema api;
grant usage on schema api to anon, authenticated;

create table api.ftp_records (
  id uuid primary key,
  rider_id uuid not null references auth.users (id) on delete cascade,
  watts numeric not null check (watts > 0 and watts < 65535),
  effective_at timestamptz not null,
  source text not null check (source in ('manual', 'assessment_accepted')),
  reason text not null,
  created_at timestamptz not null default now(),
  unique (id, rider_id)
);
create index ftp_records_rider_idx on api.ftp_records (rider_id);

create table api.rider_workouts (
  id uuid primary key,
  rider_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  description text not null,
  content_schema_version integer not null check (content_schema_version > 0),
  segments jsonb not null check (jsonb_typeof(segments) = 'array'),
  timed_instructions jsonb not null default '[]'::jsonb
    check (jsonb_typeof(timed_instructions) = 'array'),
  content_hash text not null check (content_hash ~ '^[0-9a-f]{64}$'),
  duration_seconds integer not null check (duration_seconds between 60 and 21600),
  planned_tss double precision,
  planned_intensity_factor double precision,
  zone_focus integer not null check (zone_focus between 1 and 7),
  hidden_at timestamptz,
  created_at timestamptz not null default now(),
  unique (id, rider_id)
);
create index rider_workouts_rider_idx on api.rider_workouts (rider_id);

create table api.ride_consents (
  rider_id uuid primary key references auth.users (id) on delete cascade,
  state text not null check (state in ('affirmed', 'withdrawn')),
  policy_version text not null,
  receipt_id uuid not null,
  recorded_at timestamptz not null default now()
);

-- A ride names exactly one of a catalog workout version or a generated workout row, and only the
-- rider's own FTP record and workout; a generated workout that rides still name cannot be deleted.
create table api.rides (
  id uuid primary key,
  rider_id uuid not null references auth.users (id) on delete cascade,
  workout_version_id uuid,
  rider_workout_id uuid,
  ftp_record_id uuid not null,
  intensity_percent integer not null check (intensity_percent > 0),
  started_at timestamptz not null,
  ended_at timestamptz not null,
  active_seconds integer not null check (active_seconds > 0),
  outcome text not null check (outcome in ('completed', 'ended_early')),
  completion_ratio double precision not null check (completion_ratio >= 0),
  average_watts double precision not null check (average_watts >= 0),
  normalized_watts double precision not null check (normalized_watts >= 0),
  maximum_watts double precision not null check (maximum_watts >= 0),
  intensity_factor double precision not null check (intensity_factor >= 0),
  tss double precision not null check (tss >= 0),
  kilojoules double precision not null check (kilojoules >= 0),
  ftp_suggestion_watts integer check (ftp_suggestion_watts > 0),
  ftp_suggestion_rule_version integer check (ftp_suggestion_rule_version > 0),
  file_byte_count bigint not null check (file_byte_count between 1 and 52428800),
  file_sha256 text not null check (file_sha256 ~ '^[0-9a-f]{64}$'),
  client_idempotency_key uuid not null unique,
  created_at timestamptz not null default now(),
  check (ended_at > started_at),
  check ((workout_version_id is null) <> (rider_workout_id is null)),
  check (average_watts <= maximum_watts and normalized_watts <= maximum_watts),
  foreign key (ftp_record_id, rider_id) references api.ftp_records (id, rider_id),
  foreign key (rider_workout_id, rider_id) references api.rider_workouts (id, rider_id)
);
create index rides_rider_started_idx on api.rides (rider_id, started_at desc, id desc);

create table api.workout_version_contents (
  workout_version_id uuid primary key,
  content_schema_version integer not null check (content_schema_version > 0),
  segments jsonb not null check (jsonb_typeof(segments) = 'array'),
  timed_instructions jsonb,
  ftp_assessment_protocol jsonb,
  content_hash text not null check (content_hash ~ '^[0-9a-f]{64}$'),
  interval_data jsonb not null
);

alter table api.ftp_records enable row level security;
alter table api.rider_workouts enable row level security;
alter table api.ride_consents enable row level security;
alter table api.rides enable row level security;
alter table api.workout_version_contents enable row level security;

grant select, insert on api.ftp_records to authenticated;
grant select, insert, update (hidden_at), delete on api.rider_workouts to authenticated;
grant select on api.ride_consents to authenticated;
grant select, insert, delete on api.rides to authenticated;
grant select on api.workout_version_contents to authenticated;

create policy ftp_records_own_select on api.ftp_records
  for select to authenticated using (rider_id = auth.uid());
create policy ftp_records_own_insert on api.ftp_records
  for insert to authenticated with check (rider_id = auth.uid());

create policy rider_workouts_own_select on api.rider_workouts
  for select to authenticated using (rider_id = auth.uid());
create policy rider_workouts_own_insert on api.rider_workouts
  for insert to authenticated with check (rider_id = auth.uid());
create policy rider_workouts_own_update on api.rider_workouts
  for update to authenticated using (rider_id = auth.uid()) with check (rider_id = auth.uid());
create policy rider_workouts_own_delete on api.rider_workouts
  for delete to authenticated using (rider_id = auth.uid());

-- Consent is written only by the consent function; riders read their own.
create policy ride_consents_own_select on api.ride_consents
  for select to authenticated using (rider_id = auth.uid());

-- A ride row is accepted only while the rider's ride-cloud consent is affirmed.
create policy rides_own_select on api.rides
  for select to authenticated using (rider_id = auth.uid());
create policy rides_own_insert_with_consent on api.rides
  for insert to authenticated with check (
    rider_id = auth.uid()
    and exists (
      select 1 from api.ride_consents c
      where c.rider_id = auth.uid() and c.state = 'affirmed'
    )
  );
create policy rides_own_delete on api.rides
  for delete to authenticated using (rider_id = auth.uid());

create policy workout_version_contents_read on api.workout_version_contents
  for select to authenticated using (true);
