-- What a hosted project already has before its migrations run: the two API roles, the auth schema
-- with its users table and auth.uid(). A fresh local server needs these first. Each statement is
-- safe to run again.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
end
$$;

create schema if not exists auth;

create table if not exists auth.users (
  id uuid primary key,
  email text unique,
  created_at timestamptz not null default now()
);

create or replace function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

grant usage on schema auth to anon, authenticated;
grant execute on function auth.uid() to anon, authenticated;

-- The local runner's own record of applied migrations; outside every schema the API exposes.
create schema if not exists local_migrations;
revoke all on schema local_migrations from public;
create table if not exists local_migrations.applied (
  name text primary key,
  checksum text not null,
  applied_at timestamptz not null default now()
);
