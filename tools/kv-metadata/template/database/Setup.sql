-- The application's tables and enumeration values, beside the framework's system tables.
-- The program runs this script at every start (metadata setting DatabaseSetupScript) in
-- one transaction, so every statement leaves an existing database as it is.
-- Identities start above the IDs of rows the script inserts itself.

CREATE TABLE IF NOT EXISTS [Contact] (
    [ID] int IDENTITY(1000, 1) PRIMARY KEY,
    [Name] varchar(100) NOT NULL,
    [Kind] int NOT NULL DEFAULT 1,
    [Phone] varchar(30) NULL
);

INSERT INTO [EnumValues] ([EnumName], [ID], [Value])
SELECT [EnumName], [ID], [Value] FROM (
    SELECT 'ContactKind' As [EnumName], 1 As [ID], 'Customer' As [Value]
    UNION ALL SELECT 'ContactKind', 2, 'Supplier'
    UNION ALL SELECT 'ContactKind', 3, 'Other'
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [EnumValues] WHERE [EnumName] = 'ContactKind');

INSERT INTO [Contact] ([ID], [Name], [Kind], [Phone])
SELECT [ID], [Name], [Kind], [Phone] FROM (
    SELECT 1 As [ID], 'First contact' As [Name], 1 As [Kind], '+1 555 0100' As [Phone]
) [Seed]
WHERE NOT EXISTS (SELECT 1 FROM [Contact]);
